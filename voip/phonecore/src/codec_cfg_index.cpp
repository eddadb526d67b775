// The codecs this unit's DSP offers, by the voice library's feature word 0.
#include "phonecore/local_profile.h"
#include "voiceapi.h"

int codec_cfg_index[CODEC_NUMBERS];
int codec_cfg_count = 0;

namespace {

// Codec numbers offered when a bit of feature word 0 is set, in codec-number order.
struct FeatureCodec {
    int codec;
    uint32_t bit;
};
constexpr FeatureCodec kFeatureCodecs[] = {
    {2, 0x1},     // G.729
    {3, 0x2},     // G.723
    {4, 0x4},     // G.726-16
    {5, 0x4},     // G.726-24
    {6, 0x4},     // G.726-32
    {7, 0x4},     // G.726-40
    {10, 0x200},  // G.722
};

}  // namespace

int codec_cfg_index_init(void) {
    for (int& position : codec_cfg_index) position = CODEC_NONE;
    codec_cfg_index[0] = 0;  // G.711 mu-law and A-law are always offered
    codec_cfg_index[1] = 1;
    int count = 2;
    for (const FeatureCodec& entry : kFeatureCodecs) {
        if (g_VoIP_Feature[0] & entry.bit) codec_cfg_index[entry.codec] = count++;
    }
    codec_cfg_count = count;
    return count;
}
