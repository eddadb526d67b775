// Journal lines of framework service calls.
#pragma once

#include <string>
#include <string_view>

#include "omci/mib_contract.h"
#include "omci_standin/framework.h"

namespace onu::omci::standin {

// "QrnUpsSystem" for a registered table, "table <index>" for any other index.
std::string tableLabel(MIB_TABLE_INDEX index);

// "0x0101".
std::string hex16(unsigned value);

// Journals "<call> = <result>" (with " (<note>)" when a note is given) and returns result.
int answer(const std::string& call, int result, std::string_view note = {});

// True when the next call of `service` is to fail; journals it as "<call> = <result>
// (injected)" so the caller just returns `result`.
bool injectedFailure(std::string_view service, const std::string& call, int result);

}  // namespace onu::omci::standin
