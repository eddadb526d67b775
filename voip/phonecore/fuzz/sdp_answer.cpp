// Fuzz target: the answer to any remote offer, and the reading of any remote answer, on a
// line whose settings the first input byte chooses. An answer must never crash and must
// have exactly one media line per media line of the offer.
#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <cstdint>

#include "callmgr/debug_mask.h"
#include "phonecore/call.h"
#include "phonecore/codec_table.h"
#include "phonecore/line_core.h"
#include "phonecore/offer_answer_checks.h"
#include "phonecore/sdp_offer_answer.h"
#include "sipcore/list.h"
#include "sipcore/sdp_accessors.h"
#include "sipcore/sdp_message.h"

namespace {

// The line's payload types, in order of preference.
constexpr int kLineCodecs[] = {121, 8, 0, 18, 97, 112, 124};

int mediaCount(const sdp_message_record* sdp) {
    int count = 0;
    while (sdp_message_beyond_media(sdp, count) == 0) ++count;
    return count;
}

// A line offering red, PCMA, PCMU, G.729, iLBC, SPEEX and G.711.1, with settings from `mode`.
void setUpLine(TessivoCore& lc, uint8_t mode) {
    static bool profile = false;
    if (!profile) {
        tessivo_rtp_profile_setup();
        for (int pt : kLineCodecs) {
            av_profile.payload[pt]->flags |= PAYLOAD_FLAG_ENABLED | PAYLOAD_FLAG_FITS_BANDWIDTH;
        }
        profile = true;
    }
    sipc_list_clear_with(&lc.payloads, nullptr);
    lc = TessivoCore{};
    lc.ports = &lc;
    lc.bandwidth = 10000000;
    lc.rtp_base_port = 7000;
    lc.dtmf_mode = mode & 0x3;
    lc.dtmf_pt = (mode & 0x4) ? 96 : 101;
    lc.t38_enabled = (mode >> 3) & 1;
    lc.t38_port = 9000;
    lc.red_pt = (mode & 0x10) ? 121 : 0;
    lc.red_primary_pt = (mode & 0x10) ? 0 : -1;
    lc.vbd_codec = (mode & 0x20) ? 8 : -1;
    lc.wb_mode_set[0] = mode >> 6;
    lc.local_profile = &av_profile;
    for (int pt : kLineCodecs) sipc_list_insert_at(&lc.payloads, av_profile.payload[pt], -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qlx_debug_mask = 0;  // no log output
    if (size < 2) return 0;
    static TessivoCore lc;
    setUpLine(lc, data[0]);
    tessivo_call call{};
    call.lc = &lc;
    lc.call[data[1] & 1] = &call;
    call.sdpctx = sdp_handler_create_context(&tessivo_sdp_handler, "192.0.2.1", "1001");
    sdp_context_set_call(call.sdpctx, &call);

    sdp_message_record* offer = nullptr;
    if (sdp_message_create(&offer) == 0 &&
        sdp_message_parse_buffer(offer, reinterpret_cast<const char*>(data + 2), size - 2) == 0) {
        sdp_message_record* answerRead = nullptr;
        (void)sdp_message_clone(offer, &answerRead);
        const int offered = mediaCount(offer);
        sdp_context_get_answer(call.sdpctx, offer);  // the context keeps the offer
        offer = nullptr;
        const int status = sdp_context_status(call.sdpctx);
        if (status != 488 &&
            (!call.sdpctx->local_answer || mediaCount(call.sdpctx->local_answer) != offered))
            abort();
        // The same text as the answer to an offer of the line's own.
        sdp_context_make_offer(call.sdpctx);
        if (answerRead) sdp_context_read_answer(call.sdpctx, answerRead, data[1] & 2);
    }
    sdp_message_destroy(offer);
    sdp_context_release(call.sdpctx);
    lc.call[0] = lc.call[1] = nullptr;
    return 0;
}
