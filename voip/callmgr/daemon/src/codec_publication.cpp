// The line's first-choice codec, published to the OMCI side.
#include <cstdint>
#include <cstdio>

#include "callmgr/app_main.h"
#include "callmgr/line_state_share.h"
#include "phonecore/local_profile.h"
#include "phonecore/uglib.h"

namespace {

// The payload types the OMCI side knows: PCMU, G.723, PCMA, G.722, G.729.
constexpr int kPublished[] = {0, 4, 8, 9, 18};

}  // namespace

void setOmciCodecUsed(int chid) {
    const int first = GetFirstCodecPayloadType(chid);
    QLX_SIP_LOG(QLX_LOG_INFO, "setOmciCodecUsed chid=%d first codec =%d\n", chid, first);
    uint16_t value = 0;
    bool known = false;
    for (int pt : kPublished) known = known || pt == first;
    if (known) {
        value = static_cast<uint16_t>(first);
    } else {
        std::printf("\n\n pvlk other codec case dispaly PCMU ");
        std::fflush(stdout);
    }
    voip_line_state_share_id_set(chid, VOIP_LS_CODEC_USED, &value);
}
