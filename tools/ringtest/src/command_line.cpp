// Ring test tool command line.
#include <charconv>
#include <cstring>

#include "ringtest/ring_test.h"

namespace ringtest {
namespace {

// A decimal integer, the whole text.
bool decimal(const char* text, int& out) {
    const char* begin = text;
    const char* end = text + std::strlen(text);
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over first.
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, out);
    // The first test refuses "" and a lone "+", the last one trailing text as in "1x".
    return begin != end && ec == std::errc() && ptr == end;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    // The result is still its default, Usage, here and at the mode range check below: "2" or "-1"
    // is a number, so it gets the usage text and not an error, and any delay after it goes unread.
    if (argc < 2) return line;
    if (!decimal(argv[1], line.options.mode)) {
        line.result = Parse::Invalid;
        line.error = std::string("mode is not a decimal number: '") + argv[1] + "'";
        return line;
    }
    if (line.options.mode < kModePcm || line.options.mode > kModeSlic) return line;
    // ring_delay is taken only from exactly two arguments; with more it stays 0.
    if (argc == 3) {
        int delay = 0;
        // 99 passes as the upper bound and is also kRingDisabled.
        if (!decimal(argv[2], delay) || delay < 0 || delay > kMaxRingDelay) {
            line.result = Parse::Invalid;
            line.error = std::string("ring_delay must be 0 to 98, or 99: '") + argv[2] + "'";
            return line;
        }
        line.options.ringDelay = delay;
    }
    line.result = Parse::Run;
    return line;
}

std::string usageText(const char* program) {
    return std::string("usage: ") + program +
           " mode ring_delay\n"
           "mode: pcm(0), slic(1)\n"
           "ring_delay: 0~98, 99: disable\n";
}

}  // namespace ringtest
