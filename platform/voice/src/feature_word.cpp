// Feature word of the simulated board, read from the environment.
#include "feature_word.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "script_line.h"
#include "voiceapi.h"

namespace voicesim {
namespace {

// Bits 14, 15 and 29 lie above the port fields of word 1, which take up bits 0 to 11, so a
// permitted flag cannot alter a port count.
constexpr uint32_t kFeatureFlagMask = 0xc000u | VNH_FEATURE_HOOK_ACTIONS;

// An unset or empty variable gives the fallback silently; a malformed one gives it with an error
// text.
uint32_t readVariable(const char* name, uint32_t fallback, uint32_t max,
                      std::vector<std::string>& errors) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    int base = 10;
    // A bare "0x" stays decimal and is then rejected at the x.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value, base);
    // The end test refuses trailing text such as "12a". The 64-bit value lets 4294967296 be read
    // and then found too large.
    if (ec != std::errc() || ptr != end || value > max) {
        errors.push_back(std::string(name) + "='" + text + "' is not a number from 0 to " +
                         std::to_string(max) + "; using " + std::to_string(fallback));
        return fallback;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

FeatureWord featureWordFromEnvironment() {
    FeatureWord f;
    const uint32_t fxs = readVariable("VOICE_FXS", 2, 31, f.errors);
    const uint32_t first = readVariable("VOICE_FIRST_FXS", 0, 7, f.errors);
    const uint32_t fxo = readVariable("VOICE_FXO", 0, 15, f.errors);
    f.word[0] = readVariable("VOICE_CODECS", 0x205, UINT32_MAX, f.errors);
    const uint32_t flags = readVariable("VOICE_FEATURE_FLAGS", 0, kFeatureFlagMask, f.errors);
    // The mask served above only as an upper limit: 0x1000 is below it but sets bit 12, so it is
    // caught here.
    if (flags & ~kFeatureFlagMask) {
        f.errors.push_back("VOICE_FEATURE_FLAGS may only set bits 14, 15 and 29; ignored");
    }
    // With 2 FXS lines, 1 FXO port and first channel 0 this gives 0x21.
    f.word[1] = fxo | fxs << 4 | first << 9 | (flags & kFeatureFlagMask);
    return f;
}

int channelCount(const uint32_t (&word)[2]) {
    return static_cast<int>(std::min<uint32_t>(VNH_VOIP_PORT_NUM(word), kMaxChannels));
}

}  // namespace voicesim
