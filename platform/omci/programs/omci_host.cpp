// omci_host: loads OMCI plug-ins into the stand-in MIB framework and describes their tables
// or drives them from a script (a test program, not part of the product).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "describe.h"
#include "omci_standin/framework.h"
#include "plugin_loader.h"
#include "script.h"

namespace {

// Reads the command line, resets the one framework, loads the plug-ins in the order given, then
// prints the registered tables or runs a script. Loading comes first because both modes work on
// what the plug-ins left in the framework. The exit status is 2 for a bad command line, 1 when a
// plug-in or script cannot be loaded or a script line fails, and 0 otherwise.
int usage() {
    std::fprintf(stderr,
                 "usage: omci_host [--describe] [-s SCRIPT] [PLUGIN.so ...]\n"
                 "  Loads each plug-in as the OMCI MIB framework does, then prints every\n"
                 "  registered table (--describe) or runs the script (SCRIPT, or standard\n"
                 "  input; '-s -' as well).\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool describe = false;
    std::string script;
    std::vector<std::string> plugins;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--describe") == 0) {
            describe = true;
        } else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
            script = argv[++i];
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            plugins.push_back(argv[i]);
        }
    }
    if (describe && !script.empty()) return usage();

    auto& framework = onu::omci::standin::Framework::get();
    framework.reset();
    // Set before the first plug-in is loaded, so that service calls made during loading are echoed
    // too.
    framework.journal.echo = !describe;
    for (const std::string& path : plugins) {
        onu::omci::host::LoadedPlugin plugin;
        std::string error;
        if (!onu::omci::host::loadPlugin(path, plugin, error)) {
            // Empties the buffered output first, so that lines printed before the failure also
            // appear before the error.
            std::fflush(stdout);
            std::fprintf(stderr, "omci_host: %s\n", error.c_str());
            return 1;
        }
        onu::omci::host::printLoad(plugin);
    }
    if (describe) {
        onu::omci::host::describeTables();
        return 0;
    }

    std::FILE* in = stdin;
    if (!script.empty() && script != "-") {
        in = std::fopen(script.c_str(), "r");
        if (in == nullptr) {
            std::fprintf(stderr, "omci_host: cannot open %s: %s\n", script.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    const bool ok = onu::omci::host::runScript(in, script.empty() ? "stdin" : script);
    if (in != stdin) std::fclose(in);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
