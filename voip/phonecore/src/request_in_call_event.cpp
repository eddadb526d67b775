// Requests the far end sends inside a call, failures of the line's own requests inside a
// call, and calls the user-agent layer released.
#include <cstring>
#include <string>

#include "callmgr/line_state.h"
#include "dispatch_handlers.h"
#include "other_session.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/call_headers.h"
#include "phonecore/call_progress.h"
#include "phonecore/in_dialog.h"
#include "phonecore/line_core.h"
#include "phonecore/media.h"
#include "phonecore/transfer.h"
#include "phonecore/uglib.h"
#include "sipcore/body.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_periodic.h"
#include "sua_lock.h"
#include "voiceapi.h"

namespace phonecore::dispatch {

namespace {

constexpr int kBusyTone = 17;

bool isMethod(const sipc_message_record* request, const char* method) {
    return request->method != nullptr && std::strcmp(request->method, method) == 0;
}

// Answers the request with `status`, with Allow-Events, Allow and, when asked, Accept.
void answerInCall(TessivoCore* lc, const sua_event* event, int status, bool accept) {
    SuaLock lock;
    sipc_message_record* answer = nullptr;
    if (sua_call_make_answer(event->tid, status, &answer) != 0 || answer == nullptr) return;
    answer->line = lc->chid;
    tessivo_add_allow_headers(answer);
    if (accept) sipc_message_add_accept(answer, "application/sdp");
    sua_call_post_answer(event->tid, status, answer);
}

// A NOTIFY of a transfer or of the network conference moves the line on.
void onProgressNotify(TessivoCore* lc, int ssid) {
    const int chid = lc->chid;
    switch (GetSysState(chid)) {
        case SYS_STATE_ATT_TRANSFR_ONHOOK:
            SetSysState(chid, SYS_STATE_TRANSFERRING_NOTIFIED);
            vnh_SetPlayTone(chid, tessivo_dsp_session(ssid), kBusyTone, 1, 0);
            break;
        case SYS_STATE_TRANSFERRING_NOTIFIED:
            tessivo_core_terminate_session(lc, ssid, 0);
            SetSysState(chid, SYS_STATE_IDLE);
            SetActiveSession(chid, -1, -1);
            break;
        case SYS_STATE_SERVER_CONF_REFER1:
            SetSysState(chid, SYS_STATE_SERVER_CONF_REFER2);
            break;
        case SYS_STATE_SERVER_CONF_REFER2: {
            // The second REFER of the network conference brings session 0's party in.
            QLX_SIP_LOG(QLX_LOG_INFO, "3 PTY ON SERVER SEND REFER 2 \n");
            const std::string referTo = tessivo_refer_to_replacing(lc, 0);
            if (!referTo.empty())
                qlx_tessivo_send_refer(lc, TESSIVO_CONFERENCE_SLOT, referTo.c_str());
            SetSysState(chid, SYS_STATE_IN3WAY);
            break;
        }
        default:
            break;
    }
}

// A BYE for an incoming call still ringing (its dialog is early): the INVITE gets 487.
void onEarlyBye(TessivoCore* lc, int ssid) {
    QLX_SIP_LOG(QLX_LOG_INFO, "MSG_IS_BYE on SUA_CALL_MESSAGE_NEW\n");
    const tessivo_call* call = lc->call[ssid];
    if (call == nullptr || GetSysState(lc->chid) != SYS_STATE_RINGING || ssid >= TESSIVO_SESSIONS ||
        GetSessionState(lc->chid, ssid) != SS_STATE_CALLIN)
        return;
    SuaLock lock;
    sua_call_post_answer(call->tid, 487, nullptr);
}

// A MESSAGE inside a call: the text is logged and accepted (Allow lists MESSAGE).
void onMessage(TessivoCore* lc, const sua_event* event) {
    sipc_body_record* body = nullptr;
    if (sipc_message_body_at(event->request, 0, &body) >= 0 && body != nullptr && body->data)
        QLX_SIP_LOG(QLX_LOG_INFO, "MESSAGE in call: %.*s\n", static_cast<int>(body->length),
                    body->data);
    answerInCall(lc, event, 200, false);
}

}  // namespace

void onRequestInCall(TessivoCore* lc, int ssid, sua_event* event) {
    const sipc_message_record* request = event->request;
    if (request != nullptr && request->status != 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "Other message , need implement \n");
    } else if (request != nullptr) {
        if (isMethod(request, "INFO")) {
            qlx_tessivo_process_sipinfo(lc, ssid, event);
        } else if (isMethod(request, "REFER")) {
            qlx_tessivo_process_refer(lc, ssid, event);
        } else if (isMethod(request, "UPDATE")) {
            tessivo_core_handle_update(lc, lc->chid, ssid, event);
        } else if (isMethod(request, "PRACK")) {
            answerInCall(lc, event, 200, false);
        } else if (isMethod(request, "OPTIONS")) {
            answerInCall(lc, event, 200, true);
        } else if (isMethod(request, "NOTIFY")) {
            answerInCall(lc, event, 200, false);
            onProgressNotify(lc, ssid);
        } else if (isMethod(request, "BYE")) {
            // The layer answers the BYE itself.
            onEarlyBye(lc, ssid);
        } else if (isMethod(request, "MESSAGE")) {
            onMessage(lc, event);
        } else {
            // Unanswered, the far end would resend it for 32 s.
            QLX_SIP_LOG(QLX_LOG_INFO, "Other message , need implement \n");
            answerInCall(lc, event, 501, false);
        }
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n if receive SUA_CALL_MESSAGE_NEW , message should parse \n");
}

void onRequestFailedInCall(TessivoCore* ports, sua_event* event) {
    const int status = event->response != nullptr ? event->response->status : 0;
    if (event->did < 0) {
        if (status == 401 || status == 407) {
            SuaLock lock;
            sua_event_auto_retry(event);
        }
        return;
    }
    int chid = -1;
    int ssid = -1;
    if (!lookupCall(ports, event, &chid, &ssid)) return;
    const sipc_message_record* request = event->request;
    if (request == nullptr || request->status != 0 || !isMethod(request, "UPDATE")) return;
    // A session refresh the far end refuses otherwise (491, 5xx) leaves the call up; the
    // layer tries the refresh again. No answer, or the dialog gone, ends the call.
    if (status != 0 && status != 408 && status != 481) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "UPDATE failed with %d, the call goes on\n", status);
        return;
    }
    TessivoCore* lc = &ports[chid];
    tessivo_core_terminate_session(lc, ssid, 0);
    tessivo_call_failure(lc, ssid, -110, event);
}

void onReleased(TessivoCore* lc, int ssid, sua_event* event) {
    const int chid = lc->chid;
    tessivo_release_unreached_call(lc, ssid, event->cid);
    const int other = otherSession(ssid);
    const tessivo_call* transferor = lc->call[other];
    if (GetSysState(chid) != SYS_STATE_TRANSFERRING || transferor == nullptr ||
        transferor->state == 0)
        return;
    // The transfer target could not be reached: back to the party that asked for it.
    SetActiveSession(chid, other, 1);
    SetSysState(chid, SYS_STATE_CONNECT);
    qlx_sua_transfer_send_notify(transferor->did, 3, "SIP/2.0 400 Bad Request");
}

}  // namespace phonecore::dispatch
