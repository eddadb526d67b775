// Each line's codec preferences: its order of preference from the configuration, its
// local payload list with the enabled marks, the bandwidth check and its first choice.
#include "phonecore/local_profile.h"

#include <stdio.h>

#include "callmgr/flash_config.h"
#include "phonecore/codec_table.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/list.h"
#include "sipcore/name_addr.h"
#include "sipcore/url.h"

namespace {

namespace flash = callmgr::flash;

// Rows of the codec table that carry a codec (the rows of codec numbers 0 to 13).
constexpr int kCodecRows = 14;

// Calls `use(codec, byte)` for every codec the voice library offers, in codec-number
// order, with its byte of the line's codec_order (the first offered codec reads the first
// byte); stops when `use` returns true.
template <typename Use>
void forEachOfferedCodec(int chid, Use use) {
    int next = 0;
    for (int codec = 0; codec < CODEC_NUMBERS; ++codec) {
        if (codec_cfg_index[codec] >= CODEC_NONE) continue;
        const int rank = static_cast<int>(flash::read(flash::codec_order, chid, 0, next++));
        if (use(codec, rank)) return;
    }
}

// Appends a profile record to the list when it is audio, marking it enabled.
void addToList(sipc_list_head* list, payload_desc* payload, int line) {
    if (payload->kind != PAYLOAD_AUDIO_SAMPLES && payload->kind != PAYLOAD_AUDIO_FRAMES) {
        qlx_sip_log("misc", line + 5, "tessivo_core_setup_local_rtp_profile", QLX_LOG_INFO,
                    "Unsupported rtp media type:%d\n", payload->kind);
        return;
    }
    qlx_sip_log("misc", line, "tessivo_core_setup_local_rtp_profile", QLX_LOG_INFO,
                "Adding new codec %s/%i\n", payload->mime_name, payload->rate_hz);
    payload->flags |= PAYLOAD_FLAG_ENABLED;
    sipc_list_insert_at(list, payload, -1);
}

}  // namespace

int GetCodecPrecedence(int chid, codec_precedence_req* request) {
    if (request->count != CODEC_NUMBERS) {
        printf("cfg not match");
        return -1;
    }
    int order[CODEC_NUMBERS];
    for (int& entry : order) entry = -1;
    forEachOfferedCodec(chid, [&](int codec, int rank) {
        if (rank >= CODEC_NONE) return false;
        if (codec >= kCodecRows || tessivo_codec_table[codec].codec_number != codec) {
            qlx_sip_log("misc", 148, "GetCodecPrecedence", QLX_LOG_ERROR,
                        "invalid payload index = %d\n", codec);
            if (codec >= kCodecRows) return false;  // no row to take a payload type from
        }
        order[rank] = tessivo_codec_table[codec].payload_type;
        return false;
    });
    for (int i = 0; i < CODEC_NUMBERS; ++i) request->payload_types[i] = order[i];
    return 0;
}

void tessivo_core_setup_local_rtp_profile(TessivoCore* lc) {
    int order[CODEC_NUMBERS];
    codec_precedence_req request{lc->chid, CODEC_NUMBERS, order};
    GetCodecPrecedence(lc->chid, &request);
    lc->local_profile = &av_profile;

    sipc_list_clear_with(&lc->payloads, nullptr);  // the records are the profile's
    if (lc->red_pt != 0) {
        if (payload_desc* red = av_profile.payload[121])
            addToList(&lc->payloads, red, 192);
        else
            qlx_sip_log("misc", 200, "tessivo_core_setup_local_rtp_profile", QLX_LOG_INFO,
                        "payload = NULL\n");
    }
    for (int position = 0; position < codec_cfg_count && position < CODEC_NUMBERS; ++position) {
        const int pt = order[position];
        if (pt < 0 || pt >= MEDIA_PROFILE_SLOTS || !av_profile.payload[pt]) continue;
        addToList(&lc->payloads, av_profile.payload[pt], 210);
    }
    tessivo_core_check_payload_bandwidth(lc);
}

void tessivo_core_check_payload_bandwidth(TessivoCore* lc) {
    for (int pos = 0; sipc_list_past_end(&lc->payloads, pos) == 0; ++pos) {
        auto* payload = static_cast<payload_desc*>(sipc_list_element_at(&lc->payloads, pos));
        if (payload->kind != PAYLOAD_AUDIO_SAMPLES && payload->kind != PAYLOAD_AUDIO_FRAMES) {
            payload->flags &= ~PAYLOAD_FLAG_FITS_BANDWIDTH;
            continue;
        }
        // The payload bytes of one 20 ms packet plus UDP, RTP and IP headers, in bits, at
        // 50 packets a second.
        const double required = ((payload->bit_rate / 400) + 8 + 12 + 20) * 8.0 * 50.0;
        if (lc->bandwidth > required)
            payload->flags |= PAYLOAD_FLAG_FITS_BANDWIDTH;
        else
            payload->flags &= ~PAYLOAD_FLAG_FITS_BANDWIDTH;
    }
}

int GetFirstCodecPayloadType(int chid) {
    int result = -1;
    forEachOfferedCodec(chid, [&](int codec, int rank) {
        if (rank != 0 || codec >= kCodecRows) return false;
        result = tessivo_codec_table[codec].payload_type;
        return true;
    });
    return result;
}

int payload_is_enabled(const payload_desc* payload) {
    return (payload->flags & PAYLOAD_FLAG_ENABLED) != 0;
}

int payload_fits_bandwidth(const payload_desc* payload) {
    return (payload->flags & PAYLOAD_FLAG_FITS_BANDWIDTH) != 0;
}

int name_addr_text_without_params(const sipc_name_addr* record, char** text) {
    *text = nullptr;
    sipc_name_addr* copy = nullptr;
    if (sipc_name_addr_copy(record, &copy) != 0) return -1;
    sipc_param_list_clear(&copy->params);
    const int result = sipc_name_addr_format(copy, text);
    sipc_name_addr_destroy(copy);
    return result == 0 ? 0 : -1;
}
