// Fuzz target: any byte stream, cut into reads anywhere, gives feeds and bad runs that
// together cover every byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "watchdog/feed_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t cut = data[0] % size;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t covered = 0;
    watchdog::FeedStream stream([&](bool feed, std::string_view bad) {
        if (!feed && bad.empty()) __builtin_trap();
        covered += feed ? watchdog::kFeed.size() : bad.size();
    });
    const std::size_t first = cut < bytes.size() ? cut : bytes.size();
    stream.push(bytes.substr(0, first));
    stream.push(bytes.substr(first));
    stream.finish();
    if (covered != bytes.size()) __builtin_trap();
    return 0;
}
