// Loading a plug-in as the OMCI MIB framework does.
#pragma once

#include <string>
#include <vector>

#include "omci/mib_contract.h"
#include "omci_standin/framework.h"

namespace onu::omci::host {

struct LoadedPlugin {
    std::string file;                   // the shared object's file name
    MIB_TABLE_INDEX index = -1;         // the index handed to mibTable_init
    int initResult = -1;                // what mibTable_init answered
    standin::Table* table = nullptr;    // what it registered under the index, or null
    std::vector<std::string> warnings;  // where the registration breaks the contract
};

// Opens the shared object at `path`, looks up `mibTable_init` and calls it with the next free
// table index; then checks what the plug-in registered: a table under that index whose
// description fits its row size, and the index stored in the ME's catalogue variable. The
// plug-in stays loaded for the life of the process. False (with `error`) when the object
// cannot be opened or has no entry point.
bool loadPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error);

// Prints "load <file>: mibTable_init(<index>) = <result>, table <name>" and one
// "warning: ..." line per warning.
void printLoad(const LoadedPlugin& plugin);

// The name of the exported symbol at `address` ("file-local function" for one that is not
// exported, "none" for null).
std::string symbolName(const void* address);

}  // namespace onu::omci::host
