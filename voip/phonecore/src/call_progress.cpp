// Provisional and final answers to the line's INVITEs and re-INVITEs: PRACK, ringback
// tone, post-dial delay, early media, and the connected call by the state it was in.
#include <strings.h>

#include <cstdio>
#include <string>

#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "callmgr/line_state_share.h"
#include "callmgr/log_init.h"
#include "callmgr/timer_table.h"
#include "connected_identity.h"
#include "phonecore/call_control.h"
#include "phonecore/call_headers.h"
#include "phonecore/call_progress.h"
#include "phonecore/calls.h"
#include "phonecore/conference_entry.h"
#include "phonecore/media.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/session_slots.h"
#include "phonecore/transfer.h"
#include "phonecore/uglib.h"
#include "reinvite_pending.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/sdp_message.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_sdp.h"
#include "sua_lock.h"
#include "voiceapi.h"

namespace flash = callmgr::flash;

namespace {

// tessivo_call_ringing starts the tone with this id and stopRinging ends it with the same one, so
// the two must stay in step.
constexpr int kRingbackTone = 16;
constexpr int kHoldTone = 37;
// Dial tone of the other session after a hold: country 6 has its own.
constexpr int kDialTone = 12;
constexpr int kDialToneCountry6 = 13;

// The parse is a mere probe: its result is destroyed at once, and readAnswer reads the body again
// for the negotiation. A null message counts as having no SDP, so an event without a response can
// be passed in.
bool hasSdp(const sipc_message_record* message) {
    if (message == nullptr) return false;
    sdp_message_record* sdp;
    {
        // The lock covers the library's parse and is released before the result is destroyed.
        phonecore::SuaLock lock;
        sdp = sua_sdp_of_message(message);
    }
    sdp_message_destroy(sdp);
    return sdp != nullptr;
}

// A reliable provisional answer: its first Require value begins with "100rel".
bool reliable(const sipc_message_record* response) {
    sipc_header_record* require = nullptr;
    // A response without a Require header, or with an empty header record, counts as unreliable
    // and gets no PRACK.
    if (sipc_message_find_header(response, "Require", 0, &require) < 0 || require == nullptr ||
        require->value == nullptr)
        return false;
    // Six characters are compared without regard to case, so "100REL" matches too.
    return strncasecmp(require->value, "100rel", 6) == 0;
}

void sendPrack(int tid) {
    QLX_SIP_LOG(QLX_LOG_INFO, "ev->tid %d, send PRACK \n", tid);
    // One lock is held from building the PRACK to posting it. If building fails, whatever was made
    // is destroyed and nothing is sent.
    phonecore::SuaLock lock;
    sipc_message_record* prack = nullptr;
    if (sua_call_make_prack(tid, &prack) != 0 || prack == nullptr) {
        sipc_message_destroy(prack);
        return;
    }
    // The headers have to be added before the post, which hands the message over for sending.
    tessivo_add_allow_headers(prack);
    sua_call_post_prack(tid, prack);
}

// The post-dial delay of the call in ms, reported as the longest set-up time.
void reportSetupDelay(int chid, const tessivo_call* call) {
    timeval now;
    qlx_timer_now(&now);
    QLX_SIP_LOG(QLX_LOG_INFO, "--- now tv_sec (%d) ---\n", static_cast<int>(now.tv_sec));
    QLX_SIP_LOG(QLX_LOG_INFO, "--- now tv_usec (%d) ---\n", static_cast<int>(now.tv_usec));
    const timeval& start = call->setup_start;
    QLX_SIP_LOG(QLX_LOG_INFO, "--- Call_setup_timer_start tv_sec (%d) ---\n",
                static_cast<int>(start.tv_sec));
    QLX_SIP_LOG(QLX_LOG_INFO, "--- Call_setup_timer_start tv_usec (%d) ---\n",
                static_cast<int>(start.tv_usec));
    // The microsecond part may be negative and then borrows from the seconds: from 10 s 900000 us
    // to 12 s 100000 us gives 2000 - 800 = 1200 ms.
    const long long ms = (static_cast<long long>(now.tv_sec) - start.tv_sec) * 1000 +
                         (static_cast<long long>(now.tv_usec) - start.tv_usec) / 1000;
    // A start time later than now gives 0; cast to unsigned, a negative difference would become a
    // huge delay.
    const uint32_t delay = ms > 0 ? static_cast<uint32_t>(ms) : 0;
    voip_line_state_share_id_set(chid, VOIP_LS_MAX_CALL_SETUP_MS, &delay);
}

// Stops the media of the slot, starts it again from the negotiated streams; -1 (with the
// session ended) when it does not run.
int restartMedia(TessivoCore* lc, int ssid, tessivo_call* call) {
    // The old stream must be stopped beforehand: each caller runs media_stream_stop_with_dsp just
    // ahead of this call.
    if (tessivo_core_start_media(lc, ssid, call) == -1) {
        // The session is ended here, so callers must pass the -1 on and leave the call alone
        // afterwards.
        tessivo_core_terminate_session(lc, ssid, 0);
        return -1;
    }
    return 0;
}

// Without an SDP context nothing is read. firstAnswer then takes the status as 488 and fails the
// call, while the other callers go on to restart the media.
void readAnswer(tessivo_call* call, sua_event* event) {
    if (call->sdpctx != nullptr) qlx_sdp_context_read_answer_by_ev(call->sdpctx, event);
}

// The line's state once a call of it is answered (a 200, or early media).
void advanceLineState(int chid, bool final_answer) {
    const int state = GetSysState(chid);
    if (state == SYS_STATE_CONNECT_EDIT) {
        // Early media leaves the line in CONNECT_EDIT; the 200 that follows moves it to TWO_CALLS.
        if (final_answer) SetSysState(chid, SYS_STATE_TWO_CALLS);
    } else if (state == SYS_STATE_FLASH_DIAL || state == SYS_STATE_ATT_TRANSFER_DIAL) {
        // The answered call is the consultation leg of a transfer, and here early media counts as
        // much as a 200.
        SetSysState(chid, SYS_STATE_ATT_TRANSFER_TALK);
    } else if (state < SYS_STATE_IN3WAY || state > SYS_STATE_SERVER_CONF_REFER2) {
        // The range test relies on the numeric order of the SYS_STATE values: states from IN3WAY
        // to SERVER_CONF_REFER2 are kept, so that an answer during a conference does not throw the
        // line back to CONNECT. A new state placed between them is kept as well.
        SetSysState(chid, SYS_STATE_CONNECT);
    }
}

// The flag is set by tessivo_call_ringing when it starts the ringback tone. Without it there is
// nothing to stop, and a second call does nothing.
void stopRinging(TessivoCore* lc, int ssid) {
    if (!lc->ringing[ssid]) return;
    lc->ringing[ssid] = 0;
    vnh_SetRingFxs(lc->chid, 0);
    vnh_SetPlayTone(lc->chid, tessivo_dsp_session(ssid), kRingbackTone, 0, 0);
}

// The first answer (200 or early media) of an outgoing call.
int firstAnswer(TessivoCore* lc, int ssid, tessivo_call* call, sua_event* event,
                bool final_answer) {
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n case LCStateInit or LCStateRinging \n");
    SetActiveSession(lc->chid, tessivo_dsp_session(ssid), 1);
    // The answer must be read before the status is asked for, since the status is the outcome of
    // that negotiation.
    readAnswer(call, event);
    // A call without an SDP context has nothing to negotiate with, so it takes the same path as a
    // refused offer.
    const int status = call->sdpctx != nullptr ? sdp_context_status(call->sdpctx) : 488;
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_sdp_context_read_answer_by_ev status is %d\n", status);
    if (status == 488) {
        {
            // The far end may already regard the call as set up, so it is hung up before the local
            // side is cleaned up. The lock ends with this block and is not held during
            // tessivo_call_failure.
            phonecore::SuaLock lock;
            QLX_SIP_LOG(QLX_LOG_INFO, "receive 200 ok not accept,send BYE\n");
            sua_call_hangup(call->cid, call->did);
        }
        return tessivo_call_failure(lc, ssid, 488, event);
    }
    if (final_answer) tessivoc_display_something(lc, "Connected.\n");
    // Ringback goes off before the stream starts, so that the tone does not lie over the far end's
    // audio.
    stopRinging(lc, ssid);
    QLX_SIP_LOG(QLX_LOG_INFO, "get status is %d\n", status);
    advanceLineState(lc->chid, final_answer);
    // With early media the session is not yet marked as talking; the 200 does that in
    // answerWhileConnected. Slots from TESSIVO_SESSIONS up, which have no session state of their
    // own here, are left out.
    if (final_answer && ssid < TESSIVO_SESSIONS)
        SetSessionState(lc->chid, ssid, SS_STATE_CALLOUT_TALK);
    media_stream_stop_with_dsp(lc, ssid);
    return restartMedia(lc, ssid, call);
}

// A 200 while the call is connected: the final answer after early media, or the answer
// to a re-INVITE of the established call (which leaves the line's state alone).
int answerWhileConnected(TessivoCore* lc, int ssid, tessivo_call* call, sua_event* event,
                         bool final_answer) {
    std::printf("receive OK on AVRnning...");
    if (final_answer && ssid < TESSIVO_SESSIONS)
        SetSessionState(lc->chid, ssid, SS_STATE_CALLOUT_TALK);
    // The new answer is read before the stream is stopped and restarted, so that the restart uses
    // the streams just negotiated.
    readAnswer(call, event);
    media_stream_stop_with_dsp(lc, ssid);
    if (restartMedia(lc, ssid, call) == -1) return -1;
    QLX_SIP_LOG(QLX_LOG_INFO, "get status is %d\n",
                call->sdpctx != nullptr ? sdp_context_status(call->sdpctx) : 0);
    // For a call that had early media this is the step that takes CONNECT_EDIT to TWO_CALLS,
    // because firstAnswer left that state alone.
    if (!phonecore::inDialogRequest(event)) advanceLineState(lc->chid, final_answer);
    return 0;
}

// The hold re-INVITE was answered: the call is held and the other session gets the line,
// or the network conference goes on to call the conference server.
int holdAnswered(TessivoCore* lc, int ssid, tessivo_call* call) {
    SetCallState(lc->chid, ssid, &call->state, LCStateHeld);
    // During a server conference the hold is just one step: the line does not switch to the other
    // session but calls the conference server in its own slot.
    if (GetSysState(lc->chid) == SYS_STATE_SERVER_CONF_HOLD) {
        const std::string uri = "sip:" + std::string(flash::readText(flash::conference_uri));
        QLX_SIP_LOG(QLX_LOG_INFO, "send %s\n", uri.c_str());
        tessivo_core_invite(lc, TESSIVO_CONFERENCE_SLOT, uri.c_str());
        // tessivo_call_accepted looks for this state to recognise the server's answer and send the
        // first REFER.
        SetSysState(lc->chid, SYS_STATE_SERVER_CONF_INVITE);
        media_stream_stop_with_dsp(lc, ssid);
        return 0;
    }
    const int other = tessivo_other_session(ssid);
    tessivo_call* otherCall = lc->call[other];
    // The other call has an update from its far end outstanding, so it is taken off hold before it
    // becomes the active session. A failure is logged and the switch still goes ahead.
    if (otherCall != nullptr && otherCall->state == LCStateRemoteUpdate) {
        QLX_SIP_LOG(QLX_LOG_INFO, " tessivo_call_accepted another ssid %d call-state  is %d\n",
                    other, otherCall->state);
        if (tessivo_core_offhood_event(lc, other) != 0)
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n offhold ssid %d fail\n", other);
    }
    SetActiveSession(lc->chid, other, 1);
    media_stream_stop_with_dsp(lc, ssid);
    // With no call on the other session the user gets a dial tone there, ready to dial a second
    // number: tone 13 for country 6, tone 12 otherwise.
    if (GetSessionState(lc->chid, other) == SS_STATE_IDLE) {
        const int tone = flash::read(flash::country) == 6 ? kDialToneCountry6 : kDialTone;
        vnh_SetPlayTone(lc->chid, other, tone, 1, 0);
    }
    return 0;
}

// The resume re-INVITE was answered: the call is connected again, with the DSP
// conference rebuilt when the line was in a three-way call.
int resumeAnswered(TessivoCore* lc, int ssid, tessivo_call* call, sua_event* event) {
    SetCallState(lc->chid, ssid, &call->state, LCStateConnected);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\ntessivo tessivo_call_accepted chid[%d],ssid[%d], status %d\n",
                lc->chid, ssid, call->state);
    const int dspSession = tessivo_dsp_session(ssid);
    SetActiveSession(lc->chid, dspSession, 1);
    // The tone that marked the hold is switched off before the speech stream is started again.
    vnh_SetPlayTone(lc->chid, dspSession, kHoldTone, 0, 0);
    readAnswer(call, event);
    media_stream_stop_with_dsp(lc, ssid);
    if (restartMedia(lc, ssid, call) == -1) return -1;
    // The conference entries are taken from both sessions, so this has to follow the media
    // restart; built earlier, it would use the resumed session's old stream settings.
    if (GetSysState(lc->chid) == SYS_STATE_IN3WAY) {
        vnh_conference_t conference{};
        conference.chid = static_cast<uint8_t>(lc->chid);
        conference.on = 1;
        GetConfCfgFromSession(&conference.entry[0], lc, 0);
        GetConfCfgFromSession(&conference.entry[1], lc, 1);
        vnh_SetConference(&conference);
    }
    return 0;
}

}  // namespace

// Reached when an event is to be stored in a slot that holds no call; it leaves a log line and
// changes nothing.
void tessivo_call_proceeding(void) {
    QLX_SIP_LOG(QLX_LOG_WARNING, "Bug in call_proceeding()\n");
}

// Stores the ids of the latest event in the call, where later steps such as the hang-up in
// firstAnswer find them. The slot number is not checked here, so the caller must have validated
// it. An empty slot gives null.
tessivo_call* tessivo_call_take_ids(TessivoCore* lc, int ssid, const sua_event* event) {
    tessivo_call* call = lc->call[ssid];
    if (call == nullptr) {
        tessivo_call_proceeding();
        return nullptr;
    }
    call->cid = event->cid;
    call->did = event->did;
    call->tid = event->tid;
    return call;
}

void tessivo_call_ringing(TessivoCore* lc, int ssid, sua_event* event) {
    if (lc == nullptr || !tessivo_valid_slot(ssid) || event == nullptr) return;
    const sipc_message_record* response = event->response;
    // The PRACK comes before the check for a running stream, so a reliable answer that arrives
    // during early media is still acknowledged.
    if (response != nullptr && reliable(response)) sendPrack(event->tid);
    // Once media runs, further provisional answers change nothing: the ids stay as they are and no
    // ringback is laid over the audio.
    if (lc->stream_running[ssid]) return;
    tessivo_call* call = tessivo_call_take_ids(lc, ssid, event);
    if (call == nullptr) return;
    if (hasSdp(response)) {
        // The SDP is treated as early media. An event of type SUA_CALL_RINGING makes final_answer
        // false there, which holds back the steps reserved for a 200.
        tessivo_call_accepted(lc, ssid, event);
        // The early answer may have failed the call.
        if (lc->call[ssid] == call) reportSetupDelay(lc->chid, call);
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "this ev not have sdp\n ");
    // A 183 without SDP starts no tone and reports no delay, whereas a 180 without SDP goes on to
    // the ringback below.
    if (response != nullptr && sipc_message_status_get(response) == 183) {
        QLX_SIP_LOG(QLX_LOG_INFO, "183 ring not have dsp, not do anything!\n");
        return;
    }
    // Repeated ringing answers stop here, so the tone is not restarted and the set-up delay keeps
    // the time of the first one.
    if (lc->ringing[ssid]) {
        QLX_SIP_LOG(QLX_LOG_INFO, "Already ringing !\n");
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "Remote ringing [%d][%d]...\n", lc->chid, ssid);
    lc->ringing[ssid] = 1;
    vnh_SetPlayTone(lc->chid, tessivo_dsp_session(ssid), kRingbackTone, 1, 0);
    reportSetupDelay(lc->chid, call);
}

// Serves both the 200 and, through tessivo_call_ringing, early media; the state of the call then
// decides what the answer means. Without a call or an event it returns 0, and -1 can come back
// when the media does not start.
int tessivo_call_accepted(TessivoCore* lc, int ssid, sua_event* event) {
    QLX_SIP_LOG(QLX_LOG_INFO, " tessivo_call_accepted \n");
    // The slot number is validated before it is used as an index.
    tessivo_call* call = lc != nullptr && tessivo_valid_slot(ssid) ? lc->call[ssid] : nullptr;
    if (call == nullptr || event == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "No call to accept.\n");
        return 0;
    }
    const bool final_answer = event->type != SUA_CALL_RINGING;
    call->auth_failed = 0;
    if (!hasSdp(event->response)) QLX_SIP_LOG(QLX_LOG_INFO, "No sdp body in 200ok.\n");
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n call->state %d \n", call->state);
    // A provisional answer leaves the re-INVITE pending, as its final answer is still to come.
    if (final_answer) phonecore::clearReinvite(lc, ssid);

    if (GetSysState(lc->chid) == SYS_STATE_SERVER_CONF_INVITE) {
        // The conference server answered: hand it the consultation call first.
        const std::string referTo = tessivo_refer_to_replacing(lc, 1);
        if (!referTo.empty()) qlx_tessivo_send_refer(lc, TESSIVO_CONFERENCE_SLOT, referTo.c_str());
        // Moving on from SERVER_CONF_INVITE keeps a later answer from sending this REFER again.
        SetSysState(lc->chid, SYS_STATE_SERVER_CONF_REFER1);
        QLX_SIP_LOG(QLX_LOG_INFO, "3 PTY ON SERVER SEND REFER 1 \n");
    }
    if (event->response != nullptr) phonecore::showConnectedIdentity(lc->chid, event->response);

    switch (call->state) {
        case LCStateInit:
        case LCStateRinging:
            return firstAnswer(lc, ssid, call, event, final_answer);
        case LCStateConnected:
            return answerWhileConnected(lc, ssid, call, event, final_answer);
        // In these two states just the media is renegotiated; the states of line and session stay
        // as they are.
        case LCStateFaxPending:
        case LCStateUpdateAnswered2:
            readAnswer(call, event);
            media_stream_stop_with_dsp(lc, ssid);
            return restartMedia(lc, ssid, call);
        case LCStateHoldPending:
            return holdAnswered(lc, ssid, call);
        // The hold was already confirmed by an earlier answer, so a further one has no effect on
        // media or states.
        case LCStateHeld:
            std::printf("receive OK on HoldACK!?");
            return 0;
        case LCStateResume:
            return resumeAnswered(lc, ssid, call, event);
        default:
            return 0;
    }
}
