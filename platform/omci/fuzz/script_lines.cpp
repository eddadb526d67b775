// Fuzz target: host script lines. Every line is parsed; row, update and show lines on the
// framework's own tables also run, so values are parsed into rows and shown again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "omci_standin/framework.h"
#include "script.h"

namespace {

bool safeToRun(const onu::omci::host::ScriptLine& line) {
    if (line.verb != "row" && line.verb != "update" && line.verb != "show") return false;
    const auto* table = onu::omci::standin::Framework::get().findTable(line.words[0]);
    return table != nullptr && table->builtIn;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The host prints what it runs; the fuzzer's own output goes to standard error.
    std::freopen("/dev/null", "w", stdout);
    onu::omci::standin::Framework::get().reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        onu::omci::host::ScriptLine line;
        std::string error;
        if (onu::omci::host::parseLine(text.substr(0, end), line, error) && !line.verb.empty() &&
            safeToRun(line)) {
            onu::omci::host::runLine(line, error);
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return 0;
}
