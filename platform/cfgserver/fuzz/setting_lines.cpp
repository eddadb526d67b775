// Fuzz target: settings lines of the configuration server stand-in, applied to a
// two-line segment.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "callmgr/flash_config_layout.h"
#include "settings.h"

// Cuts the fuzzer's bytes at newlines and hands each piece to applySetting for a unit of two
// lines, dropping the outcome and the error text, since a crash is the only finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Static, so what one input writes is still there for the next.
    static std::vector<uint8_t> segment(callmgr::flash::segmentSize(2));
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string error;
        cfgserver::applySetting(segment.data(), segment.size(), 2, input.substr(0, end), error);
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    return 0;
}
