// The framework's own tables, which plug-ins read but no plug-in registers.
#pragma once

#include "omci/mib_contract.h"

namespace onu::omci::standin {

struct BuiltInTable {
    const MIB_TABLE_DESC_T* desc;
    int* indexVariable;
};

// VoIPConfigData (index 1) and LargeString (index 2).
const BuiltInTable* builtInTables(int& count);

}  // namespace onu::omci::standin
