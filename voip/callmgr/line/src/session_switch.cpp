// The switch between the two sessions of a line that the in-call flash features share:
// hold one call and go to the other, or join both in a three-way conference.
#include <cstdio>

#include "callmgr/flash_config.h"
#include "callmgr/flash_features.h"
#include "callmgr/line_state.h"
#include "line_actions.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/conference_entry.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace {

namespace line = callmgr::line;
namespace flash = callmgr::flash;

bool holdOrResumeUnderWay(const TessivoCore* lc) {
    const int a = GetActiveSession(lc->chid);
    if (a < 0) return false;
    const tessivo_call* call = lc->call[a];
    return call != nullptr &&
           (call->state == LCStateHeldByRemote || call->state == LCStateHeldByRemoteAcked);
}

// Holds session `held` and goes to session `to`: a new call when it is idle, the answer
// when a call waits there, else its call is resumed once the hold is confirmed.
int switchTo(TessivoCore* lc, int held, int to) {
    const int chid = lc->chid;
    if (GetSessionState(chid, held) == SS_STATE_CALLOUT)
        tessivo_core_terminate_session(lc, held, 0);
    // With no call to hold (dialling after the flash code) nothing will confirm a hold:
    // the other call is taken back at once.
    if (lc->call[held] == nullptr && lc->call[to] != nullptr &&
        GetSessionState(chid, to) != SS_STATE_CALLIN)
        return tessivo_core_offhood_event(lc, to) == 0 ? 0 : -1;
    if (tessivo_core_onhood_event(lc, held) != 0) return -1;
    const int toState = GetSessionState(chid, to);
    if (toState == SS_STATE_IDLE) {
        SetSysStateLedOnly(chid, SYS_STATE_CONNECT_EDIT);
    } else if (toState == SS_STATE_CALLIN) {
        line::stopTone(chid, held, line::kToneCallWaiting);
        tessivo_core_accept_dialog(lc, to, 0);
    } else if (tessivo_call* call = lc->call[to]) {
        QLX_SIP_LOG(QLX_LOG_INFO, "old ssid %d state is %d", to, call->state);
        SetCallState(chid, to, &call->state, LCStateRemoteUpdate);
    }
    return 0;
}

// Both sessions' media in one conference record (on: 1 mixes, 0 checks).
vnh_conference_t conferenceRecord(TessivoCore* lc, int on) {
    vnh_conference_t record{};
    record.chid = static_cast<uint8_t>(lc->chid);
    record.on = static_cast<uint8_t>(on);
    GetConfCfgFromSession(&record.entry[0], lc, 0);
    GetConfCfgFromSession(&record.entry[1], lc, 1);
    return record;
}

// The DSP's resources for the session that is not active next to what runs.
bool resourcesFree(TessivoCore* lc, const vnh_conference_t& record) {
    const int other = line::activeSession(lc->chid) ^ 1;
    return vnh_VoipResourceCheck(lc->chid, record.entry[other].codec_key) != 0;
}

int networkConference(TessivoCore* lc) {
    const int chid = lc->chid;
    const int a = line::activeSession(chid);
    if (GetSessionState(chid, a) == SS_STATE_CALLOUT) tessivo_core_terminate_session(lc, a, 0);
    if (tessivo_core_onhood_event(lc, a) != 0) {
        std::printf("on hold failed");
        return -1;
    }
    SetSysStateLedOnly(chid, SYS_STATE_SERVER_CONF_HOLD);
    return 0;
}

int dspConference(TessivoCore* lc) {
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n 3way conference on client");
    const vnh_conference_t record = conferenceRecord(lc, 1);
    if (!resourcesFree(lc, record)) return -1;
    for (int s = 0; s < TESSIVO_SESSIONS; ++s) {
        tessivo_call* call = lc->call[s];
        if (call == nullptr) return -1;
        if (call->state == LCStateInit) return 0;
        if (call->state == LCStateHoldPending || call->state == LCStateHeld ||
            call->state == LCStateHeldByRemote || call->state == LCStateHeldByRemoteAcked) {
            // The resume offers this unit as the conference's focus; the DSP mixes both
            // calls once it is confirmed.
            call->conf_focus = 1;
            if (tessivo_core_offhood_event(lc, s) != 0) return -1;
        }
    }
    SetSysState(lc->chid, SYS_STATE_IN3WAY);
    return 0;
}

}  // namespace

int session_2_session_event(TessivoCore* lc, int type) {
    if (lc == nullptr) return -1;
    if (holdOrResumeUnderWay(lc)) return -1;
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n session_2_session_event %d\n", type);
    switch (type) {
        case SESSION_SWITCH_1:
            if (GetSysState(lc->chid) == SYS_STATE_IN3WAY) return -1;
            QLX_SIP_LOG(QLX_LOG_INFO, "*** run tessivo_core_onhood_event 001 \n");
            return switchTo(lc, 1, 0);
        case SESSION_SWITCH_2:
            return switchTo(lc, 0, 1);
        case SESSION_CONFERENCE:
            if (flash::read(flash::fxsport_flag, lc->chid) & line::kPortNetworkConference)
                return networkConference(lc);
            return dspConference(lc);
        case SESSION_RESOURCE_CHECK:
            return resourcesFree(lc, conferenceRecord(lc, 0)) ? 0 : -1;
        default:
            return 0;
    }
}
