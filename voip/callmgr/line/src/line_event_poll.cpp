// The per-pass poll of a line's voice-library events: RFC 2833 and DSP events (logged),
// then one hook, key or FXO ring event acted on.
#include <cstdint>

#include "callmgr/digit_edit.h"
#include "callmgr/hook_events.h"
#include "callmgr/line_state.h"
#include "callmgr/line_state_share.h"
#include "callmgr/log_writer.h"
#include "callmgr/timer_table.h"
#include "line_actions.h"
#include "phonecore/call.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace {

namespace line = callmgr::line;

// DSP events.
constexpr uint32_t kDspPayloadMismatch = 0x400018;
constexpr uint32_t kDspDtmfCallerIdEnd = 0x40000a;
constexpr uint32_t kDspFskCallerIdEnd = 0x40000b;
// Hook poll codes beyond voiceapi.h.
constexpr int kNoEvent = -1;
// Highest code that pollHook turns back into a digit; larger codes reach GetLineEvent unchanged.
constexpr int kPulseDigitLast = 39;
constexpr int kFxoNothing = 21;

// Asks each session of the line once per pass. The event variable is zeroed before each query, so
// a zero afterwards means nothing came. These events are only logged; no call or line state
// changes here.
void pollRfc2833(int chid) {
    for (int sid = 0; sid < TESSIVO_SESSIONS; ++sid) {
        uint32_t event = 0;
        vnh_GetRfc2833RxEvent(chid, sid, &event);
        if (event != 0)
            QLX_SIP_LOG(QLX_LOG_INFO, "RX RFC2833 Event 0x%08X, ch%d, mid%d\n", event, chid, sid);
    }
}

// Takes at most one event from each session per pass. The payload is used for the mismatch event
// alone; other events are logged by their code.
void pollDsp(int chid) {
    for (int sid = 0; sid < TESSIVO_SESSIONS; ++sid) {
        uint32_t event = 0;
        uint32_t payload = 0;
        vnh_GetDspEvent(chid, sid, &event, &payload);
        if (event == 0) continue;
        if (event == kDspPayloadMismatch) {
            QLX_SIP_LOG(QLX_LOG_INFO, "Get PT mis-matched event, ch%d, mid%d, PT=%d\n", chid, sid,
                        static_cast<int>(payload));
            continue;
        }
        // The caller ID of an unanswered call has been sent: the ring it came with stops.
        if ((event == kDspDtmfCallerIdEnd || event == kDspFskCallerIdEnd) &&
            GetSysState(chid) == SYS_STATE_IDLE)
            vnh_SetRingFxs(chid, 0);
        QLX_SIP_LOG(QLX_LOG_INFO, "Get DSP Event=0x%08X, ch%d, mid%d\n", event, chid, sid);
    }
}

// Asks the FXS or the FXO side, whichever the feature word gives for this line. The result stays
// kNoEvent when the library writes nothing.
int pollHook(int chid) {
    int event = kNoEvent;
    if (VNH_VOIP_IS_FXS(g_VoIP_Feature, chid))
        vnh_GetFxsEvent(chid, &event);
    else
        vnh_GetFxoEvent(chid, &event);
    // Pulse digits are shifted onto the numbers the tone keys use, so VNH_FXS_PULSE_0 + 5 becomes
    // 5 and GetLineEvent handles both kinds of dialling in one branch.
    if (event >= VNH_FXS_PULSE_0 && event <= kPulseDigitLast) event -= VNH_FXS_PULSE_0;
    return event;
}

// Milliseconds from the off-hook to now on the monotonic clock.
uint32_t offHookMs(const TessivoCore* lc) {
    timeval now{};
    qlx_timer_now(&now);
    // The microsecond part may be negative and then borrows from the seconds: from 10 s 900000 us
    // to 12 s 100000 us gives 2000 - 800 = 1200 ms.
    const long long ms = (static_cast<long long>(now.tv_sec) - lc->off_hook_start.tv_sec) * 1000 +
                         (static_cast<long long>(now.tv_usec) - lc->off_hook_start.tv_usec) / 1000;
    // A negative span becomes 0, since the cast to unsigned would turn it into a huge period.
    return ms > 0 ? static_cast<uint32_t>(ms) : 0;
}

// An all-zero start means that no off-hook is recorded. offHook sets the start and onHook zeroes
// it again, so both must keep to this convention.
bool offHookStartKnown(const TessivoCore* lc) {
    return lc->off_hook_start.tv_sec != 0 || lc->off_hook_start.tv_usec != 0;
}

// The dialling state and the off-hook period are read before HookAction runs, so they describe the
// line as it was when the handset went down. The caller's session goes back to 0 in the end.
void onHook(TessivoCore* lc, int* session, char* command) {
    const int chid = lc->chid;
    const uint8_t hook = 0;
    voip_line_state_share_id_set(chid, VOIP_LS_HOOK_STATE, &hook);
    // Dialling counts as abandoned here only if the line is in SYS_STATE_DIAL and dial_code is
    // still empty.
    if (GetSysState(chid) == SYS_STATE_DIAL && lc->dial_code[0] == '\0')
        voip_line_state_share_id_set(chid, VOIP_LS_ABANDONED_DIALLING, nullptr);
    // Without a recorded off-hook there is no period to report.
    if (offHookStartKnown(lc)) {
        const uint32_t ms = offHookMs(lc);
        voip_line_state_share_id_set(chid, VOIP_LS_MAX_OFFHOOK_MS, &ms);
        timeval now{};
        qlx_timer_now(&now);
        QLX_SIP_LOG(QLX_LOG_INFO, "--- now tv_sec (%d) ---\n", static_cast<int>(now.tv_sec));
        QLX_SIP_LOG(QLX_LOG_INFO, "--- now tv_usec (%d) ---\n", static_cast<int>(now.tv_usec));
        QLX_SIP_LOG(QLX_LOG_INFO, "--- off_hook_start tv_sec (%d) ---\n",
                    static_cast<int>(lc->off_hook_start.tv_sec));
        QLX_SIP_LOG(QLX_LOG_INFO, "--- off_hook_start tv_usec (%d) ---\n",
                    static_cast<int>(lc->off_hook_start.tv_usec));
        // Cleared once reported, so a second on-hook with no off-hook between them does not report
        // the same period again.
        lc->off_hook_start = timeval{};
    }
    // The line logic acts before the voice library's on-hook action; offHook runs the two in the
    // opposite order.
    HookAction(lc, HOOK_ACTION_ON_HOOK, command);
    if (g_VoIP_Feature[1] & VNH_FEATURE_HOOK_ACTIONS) vnh_OnHookAction(chid);
    *session = 0;
    QLX_SIP_LOG(QLX_LOG_INFO, "--- Get ON Hook Event (%d) ---\n", chid);
}

// Counterpart of onHook: it shares hook state 1, lets the voice library act if the feature bit is
// set, and then runs the line logic from session 0.
void offHook(TessivoCore* lc, int* session, char* command) {
    const int chid = lc->chid;
    const uint8_t hook = 1;
    voip_line_state_share_id_set(chid, VOIP_LS_HOOK_STATE, &hook);
    if (g_VoIP_Feature[1] & VNH_FEATURE_HOOK_ACTIONS) vnh_OffHookAction(chid);
    HookAction(lc, HOOK_ACTION_OFF_HOOK, command);
    *session = 0;
    qlx_log_printf(QLX_LOG_SLIC, "phone offhook ,chid %d\n", chid);
    // Stamped after HookAction has returned, so the period that onHook reports leaves out the time
    // spent in it.
    qlx_timer_now(&lc->off_hook_start);
    QLX_SIP_LOG(QLX_LOG_INFO, "--- Get OFF Hook Event (%d) ---\n", chid);
}

// The active session when its call has its media running (the FXO line's ring is only
// announced in such a call); -1 with a warning otherwise.
int activeRunningSession(const TessivoCore* lc) {
    const int a = line::activeSession(lc->chid);
    const tessivo_call* call = lc->call[a];
    if (call != nullptr && call->state == LCStateConnected) return a;
    QLX_SIP_LOG(QLX_LOG_WARNING, "Active session not AV Running!?\n");
    return -1;
}

// An idle line rings its phone, and a line in a call gets the call-waiting tone instead. In other
// states the ring is ignored. The state set here is what fxoRingOff looks for to choose what to
// undo.
void fxoRingOn(TessivoCore* lc) {
    const int chid = lc->chid;
    const int state = GetSysState(chid);
    if (state == SYS_STATE_IDLE) {
        SetSysStateLedOnly(chid, SYS_STATE_FXO_RINGING);
        vnh_SetRingFxs(chid, 1);
        return;
    }
    if (state != SYS_STATE_CONNECT) return;
    QLX_SIP_LOG(QLX_LOG_INFO, "vnh_DAA_ring in call waiting (%d)\n", chid);
    const int a = activeRunningSession(lc);
    if (a < 0) return;
    SetSysStateLedOnly(chid, SYS_STATE_FXO_RING_IN_CALL);
    // With two sessions, a ^ 1 is the other one: 0 gives 1 and 1 gives 0. It is marked as an
    // incoming call although no call object is stored for it here.
    SetSessionState(chid, a ^ 1, SS_STATE_CALLIN);
    line::playTone(chid, a, line::kToneCallWaiting);
}

// Undoes what fxoRingOn did, chosen by the state it left: the tone and the borrowed session in a
// call, or the phone's ring on an idle line. In other states it does nothing.
void fxoRingOff(TessivoCore* lc) {
    const int chid = lc->chid;
    const int state = GetSysState(chid);
    if (state == SYS_STATE_FXO_RING_IN_CALL) {
        QLX_SIP_LOG(QLX_LOG_INFO, "vnh_DAA_ring_off(%d)\n", chid);
        const int a = activeRunningSession(lc);
        if (a < 0) return;
        SetSysState(chid, SYS_STATE_CONNECT);
        line::stopTone(chid, a, line::kToneCallWaiting);
        SetSessionState(chid, a ^ 1, SS_STATE_IDLE);
    } else if (state == SYS_STATE_FXO_RINGING) {
        vnh_SetRingFxs(chid, 0);
        SetSysState(chid, SYS_STATE_IDLE);
    }
}

}  // namespace

// Handles one hook event per pass, after the RFC 2833 and DSP polls. With a null argument it
// returns before polling anything.
void GetLineEvent(TessivoCore* lc, int* session, char* command) {
    if (lc == nullptr || session == nullptr || command == nullptr) return;
    const int chid = lc->chid;
    pollRfc2833(chid);
    pollDsp(chid);
    const int event = pollHook(chid);
    // Keys and converted pulse digits are taken here, ahead of the switch. kNoEvent is negative
    // and so passes on to it.
    if (event >= 0 && event <= line::kKeySharp) {
        CallDigitEdit(lc, session, event, command);
        return;
    }
    switch (event) {
        case VNH_FXS_FLASH:
            QLX_SIP_LOG(QLX_LOG_INFO, "--- Flash Hook (%d) ---\n", chid);
            // A flash is handed on as one more key, so the digit editor decides what it means.
            CallDigitEdit(lc, session, line::kKeyFlash, command);
            break;
        case VNH_FXS_ON_HOOK:
            onHook(lc, session, command);
            break;
        case VNH_FXS_OFF_HOOK:
            offHook(lc, session, command);
            break;
        case VNH_FXO_RING_ON:
            fxoRingOn(lc);
            break;
        case VNH_FXO_RING_OFF:
            fxoRingOff(lc);
            break;
        // Both codes mean a quiet line and are listed so that idle passes do not reach the warning
        // below.
        case kFxoNothing:
        case kNoEvent:
            break;
        default:
            QLX_SIP_LOG(QLX_LOG_WARNING, "=> unknown (%d): %d !?\n", chid, event);
            break;
    }
}
