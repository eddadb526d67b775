// Answering the ringing call of a session, ending a session's call and sending DTMF keys
// during a call.
#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "callmgr/log_init.h"
#include "callmgr/timer_table.h"
#include "phonecore/call_control.h"
#include "phonecore/call_headers.h"
#include "phonecore/calls.h"
#include "phonecore/media.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/session_slots.h"
#include "phonecore/uglib.h"
#include "reinvite_pending.h"
#include "sipcore/alloc.h"
#include "sipcore/body.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_services.h"
#include "sua_lock.h"
#include "voiceapi.h"

namespace flash = callmgr::flash;

namespace {

// The tones of the voice library used here.
constexpr int kRingbackTone = 16;
// Key codes of tessivo_core_send_dtmf.
constexpr int kKeyZero = 10;
constexpr int kKeyStar = 11;
constexpr int kKeyPound = 12;
constexpr int kKeyFlash = 19;
// rfc_flags bit: INFO DTMF as "audio/telephone-event" instead of "application/dtmf-relay".
constexpr uint32_t kInfoTelephoneEvent = 0x4000;
// Duration of an RFC 2833 digit in ms.
constexpr int kRfc2833DurationMs = 100;
// Duration an INFO key carries when the line sets none: a key of 0 ms is dropped or
// shortened to nothing by many gateways.
constexpr int kDefaultInfoDurationMs = 100;

tessivo_call* callOf(TessivoCore* lc, int ssid) {
    return lc != nullptr && tessivo_valid_slot(ssid) ? lc->call[ssid] : nullptr;
}

// Adds the SDP text as body; 0 or the first error (-2 without text).
int addSdpBody(sipc_message_record* message, const char* sdp) {
    if (sdp == nullptr || sdp[0] == '\0') return -2;
    const int length = static_cast<int>(std::strlen(sdp));
    int result = sipc_message_add_body(message, sdp, static_cast<std::size_t>(length));
    if (result == 0) result = sipc_message_add_content_type(message, "application/sdp");
    if (result == 0) result = sipc_message_add_content_length_int(message, length);
    return result;
}

// The DSP digit code of an RFC 2833 key, -1 for a key that has none.
int rfc2833Digit(int key) {
    if (key >= 1 && key <= 9) return key;
    if (key == kKeyZero) return 0;
    if (key == kKeyStar) return 10;
    if (key == kKeyPound) return 11;
    return -1;
}

char infoSignal(int key) {
    if (key == kKeyZero) return '0';
    if (key == kKeyStar) return '*';
    if (key == kKeyPound) return '#';
    return static_cast<char>('0' + key);
}

// An incoming call's context has no address until it answers an offer; an offer of ours
// needs one for o= and c=: the line's interface address.
void offerAddress(const TessivoCore* lc, sdp_context* ctx) {
    if (ctx->local_address != nullptr && ctx->local_address[0] != '\0') return;
    char address[128] = {};
    if (qlx_get_localip_for_voip(lc->current_voip_interface, address) != 0) return;
    char* copy = sipc_str_duplicate(address);
    if (copy == nullptr) return;
    sipc_mem_release(ctx->local_address);
    ctx->local_address = copy;
}

}  // namespace

int tessivo_core_accept_dialog(TessivoCore* lc, int ssid, int /*unused*/) {
    tessivo_call* call = callOf(lc, ssid);
    if (call == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "Call null[%d][%d]\n", lc != nullptr ? lc->chid : -1, ssid);
        return -1;
    }
    qlx_timerCancel(lc->no_answer_timer);
    if (lc->ringing[ssid]) {
        lc->ringing[ssid] = 0;
        vnh_SetRingFxs(lc->chid, 0);
        vnh_SetPlayTone(lc->chid, tessivo_dsp_session(ssid), kRingbackTone, 0, 0);
    }
    // An INVITE without offer gets our offer in the 200; otherwise the prepared answer.
    const char* sdp = nullptr;
    if (call->sdpctx != nullptr && call->no_offer) {
        offerAddress(lc, call->sdpctx);
        sdp = sdp_context_make_offer(call->sdpctx);
    } else if (call->sdpctx != nullptr) {
        sdp = call->sdpctx->local_answer_text;
    }
    {
        phonecore::SuaLock lock;
        sipc_message_record* answer = nullptr;
        const int built = sua_call_make_answer(call->tid, 200, &answer);
        bool ready = built == 0 && answer != nullptr;
        if (ready) {
            tessivo_replace_contact(answer, call->proxy);
            tessivo_add_call_headers(answer, lc);
            ready = addSdpBody(answer, sdp) == 0;
        }
        if (!ready) {
            sipc_message_destroy(answer);
            sua_call_post_answer(call->tid, 400, nullptr);
        } else {
            answer->line = lc->chid;
            sua_call_post_answer(call->tid, 200, answer);
        }
    }
    tessivoc_display_something(lc, "Connected.\n");
    return 0;
}

int tessivo_core_terminate_session(TessivoCore* lc, int ssid, int /*unused*/) {
    if (lc == nullptr || !tessivo_valid_slot(ssid)) return 0;
    if (tessivo_call* call = lc->call[ssid]) {
        {
            phonecore::SuaLock lock;
            sua_call_hangup(call->cid, call->did);
        }
        if (lc->ringing[ssid]) {
            lc->ringing[ssid] = 0;
            vnh_SetRingFxs(lc->chid, 0);
        }
        media_stream_stop_with_dsp(lc, ssid);
        tessivoc_display_something(lc, "Communication ended.\n");
        phonecore::clearReinvite(lc, ssid);
        tessivo_core_end_call(lc, ssid);
        lc->call[ssid] = nullptr;
    }
    // The conference slot has no session state of its own.
    if (ssid < TESSIVO_SESSIONS) SetSessionState(lc->chid, ssid, SS_STATE_IDLE);
    return 0;
}

void tessivo_core_send_dtmf(TessivoCore* lc, int ssid, int key) {
    if (lc == nullptr || !tessivo_valid_slot(ssid)) return;
    if (lc->dtmf_mode == 0) {
        const int digit = rfc2833Digit(key);
        if (digit < 0) {
            QLX_SIP_LOG(QLX_LOG_WARNING, "invalid dtmf in RFC2833= %d\n", key);
            return;
        }
        vnh_SetRtpRfc2833(lc->chid, tessivo_dsp_session(ssid), digit, kRfc2833DurationMs);
        return;
    }
    tessivo_call* call = lc->call[ssid];
    if (lc->dtmf_mode != 1 || call == nullptr) return;
    int duration = static_cast<int>(flash::read(flash::dtmf_info_duration, lc->chid));
    if (duration == 0) duration = kDefaultInfoDurationMs;
    char body[128];
    if (key == kKeyFlash)
        std::snprintf(body, sizeof body, "Signal=16\r\nDuration=%d\r\n", duration);
    else
        std::snprintf(body, sizeof body, "Signal=%c\r\nDuration=%d\r\n", infoSignal(key), duration);
    const char* type = (flash::rfcFlags() & kInfoTelephoneEvent) != 0 ? "audio/telephone-event"
                                                                      : "application/dtmf-relay";
    qlx_sua_call_send_info(call->did, type, body);
}
