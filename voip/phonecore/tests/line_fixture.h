// A hand-built line with one call and its SDP context, for the SDP and media tests: the
// line's codec list is given directly (profile records marked enabled and fitting), the
// rest of the line record is what the test sets.
#pragma once

#include <string.h>

#include <initializer_list>
#include <string>

#include "phonecore/call.h"
#include "phonecore/codec_table.h"
#include "phonecore/line_core.h"
#include "phonecore/offer_answer_checks.h"
#include "phonecore/sdp_offer_answer.h"
#include "sipcore/alloc.h"
#include "sipcore/list.h"
#include "sipcore/sdp_message.h"

namespace phonecore::testing {

class TestLine {
  public:
    explicit TestLine(std::initializer_list<int> codecs = {8, 0}, int chid = 0, int slot = 0) {
        tessivo_rtp_profile_teardown();
        tessivo_rtp_profile_setup();
        for (payload_desc* payload : av_profile.payload) {
            if (payload) payload->flags = 0;
        }
        dynamic_pt_reset();
        memset(&lc, 0, sizeof lc);
        lc.chid = chid;
        lc.ports = &lc;
        lc.bandwidth = 10000000;
        lc.rtp_base_port = 7000;
        lc.dtmf_mode = 0;
        lc.dtmf_pt = 101;
        lc.vbd_codec = -1;
        lc.red_primary_pt = -1;
        lc.t38_port = 9000;
        lc.local_profile = &av_profile;
        strcpy(lc.current_voip_interface, "lo");
        setCodecs(codecs);
        memset(&call, 0, sizeof call);
        call.lc = &lc;
        call.cid = call.did = -1;
        call.sdpctx = sdp_handler_create_context(&tessivo_sdp_handler, "192.0.2.1", "1001");
        sdp_context_set_call(call.sdpctx, &call);
        lc.call[slot] = &call;
    }
    ~TestLine() {
        sdp_context_release(call.sdpctx);
        sipc_list_clear_with(&lc.payloads, nullptr);
    }
    TestLine(const TestLine&) = delete;
    TestLine& operator=(const TestLine&) = delete;

    // The line's codec list, by profile payload type, in order of preference.
    void setCodecs(std::initializer_list<int> payloadTypes) {
        sipc_list_clear_with(&lc.payloads, nullptr);
        for (int pt : payloadTypes) {
            payload_desc* payload = av_profile.payload[pt];
            payload->flags |= PAYLOAD_FLAG_ENABLED | PAYLOAD_FLAG_FITS_BANDWIDTH;
            sipc_list_insert_at(&lc.payloads, payload, -1);
        }
    }

    // The answer to an SDP text; "(null)" when there is none.
    std::string answer(const std::string& offer) {
        sdp_message_record* remote = parse(offer);
        const char* text = sdp_context_get_answer(call.sdpctx, remote);
        return text ? text : "(null)";
    }

    static sdp_message_record* parse(const std::string& text) {
        sdp_message_record* sdp = nullptr;
        if (sdp_message_create(&sdp) != 0) return nullptr;
        if (sdp_message_parse_text(sdp, text.c_str()) != 0) {
            sdp_message_destroy(sdp);
            return nullptr;
        }
        return sdp;
    }

    TessivoCore lc;
    tessivo_call call;
};

// An SDP text from lines joined with CR LF.
inline std::string sdpText(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

// The number of m= lines of an SDP text.
inline int mediaLines(const std::string& text) {
    int count = text.rfind("m=", 0) == 0 ? 1 : 0;
    for (size_t at = text.find("\nm="); at != std::string::npos; at = text.find("\nm=", at + 1))
        ++count;
    return count;
}

}  // namespace phonecore::testing
