// The feature word the simulated board reports, from the environment:
//   VOICE_FXS        number of FXS lines, 0 to 31 (default 2)
//   VOICE_FIRST_FXS  first FXS channel, 0 to 7 (default 0)
//   VOICE_FXO        number of other (FXO) ports, 0 to 15 (default 0)
//   VOICE_CODECS     word 0, the codec bits (default 0x205: G.729, G.726, G.722)
//   VOICE_FEATURE_FLAGS  further bits of word 1 (bits 14-15, 29), default 0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voicesim {

struct FeatureWord {
    uint32_t word[2] = {0, 0};
    std::vector<std::string> errors;  // one per bad variable; its default was used
};

FeatureWord featureWordFromEnvironment();

// Channels that exist on the simulated board: the port count of the feature word, at most
// the simulator's channel count.
int channelCount(const uint32_t (&word)[2]);

}  // namespace voicesim
