// Loading a plug-in as the OMCI MIB framework does, and checking what it registered.
#include "plugin_loader.h"

#include <dlfcn.h>

#include <cstdio>

namespace onu::omci::host {
namespace {

using InitFunction = int (*)(MIB_TABLE_INDEX);

// Keeps what follows the last slash: "plugins/a.so" gives "a.so", and a path without a slash comes
// back whole.
std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Faults in the registration become warnings, so loadPlugin still succeeds and the script goes on.
// Only a missing table ends the checks early; plugin.table then stays null and printLoad writes
// "none".
void checkRegistration(LoadedPlugin& plugin) {
    standin::Table* table = standin::Framework::get().table(plugin.index);
    if (table == nullptr || table->desc == nullptr) {
        plugin.warnings.push_back("no table registered under index " +
                                  std::to_string(plugin.index));
        return;
    }
    plugin.table = table;
    if (!table->layout.problem.empty()) plugin.warnings.push_back(table->layout.problem);
    if (table->oper == nullptr || table->oper->drvCfg == nullptr) {
        plugin.warnings.push_back("no driver callback in slot 0");
    }
    const std::string name = table->name();
    const standin::CatalogueEntry* entry = standin::catalogueEntry(name);
    // The catalogue variable is read through entry->index after mibTable_init has run, so this
    // compares what the plug-in stored there with the index it was given.
    if (entry == nullptr) {
        plugin.warnings.push_back(name + " is not in the framework's catalogue");
    } else if (*entry->index != plugin.index) {
        plugin.warnings.push_back(std::string(entry->variableName) + " is " +
                                  std::to_string(*entry->index) + ", not " +
                                  std::to_string(plugin.index));
    }
}

}  // namespace

bool loadPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error) {
    plugin = LoadedPlugin{};
    plugin.file = baseName(path);
    // A bare file name would make dlopen search the library path.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved symbols fail here, with a message, and not at a later callback.
    // RTLD_LOCAL keeps one plug-in's symbols from resolving another's.
    void* handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    auto init = reinterpret_cast<InitFunction>(dlsym(handle, "mibTable_init"));
    if (init == nullptr) {
        error = path + " has no mibTable_init";
        return false;
    }
    // The index is taken only once the entry point is found, so a failed load uses none up. The
    // init result is recorded but does not decide success.
    plugin.index = standin::Framework::get().assignIndex();
    plugin.initResult = init(plugin.index);
    checkRegistration(plugin);
    return true;
}

void printLoad(const LoadedPlugin& plugin) {
    std::printf("load %s: mibTable_init(%d) = %d, table %s\n", plugin.file.c_str(), plugin.index,
                plugin.initResult, plugin.table ? plugin.table->name().c_str() : "none");
    for (const std::string& warning : plugin.warnings) {
        std::printf("warning: %s: %s\n", plugin.file.c_str(), warning.c_str());
    }
}

std::string symbolName(const void* address) {
    if (address == nullptr) return "none";
    Dl_info info{};
    // dladdr reports the nearest exported symbol at or below the address, so a file-local function
    // would get its neighbour's name without the exact address comparison.
    if (dladdr(address, &info) != 0 && info.dli_sname != nullptr && info.dli_saddr == address) {
        return info.dli_sname;
    }
    return "file-local function";
}

}  // namespace onu::omci::host
