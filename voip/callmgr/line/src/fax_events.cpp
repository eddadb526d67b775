// Fax and modem detection during a call: the call's media moves to fax or modem transport
// by re-INVITE, and back to voice when a T.38 fax ends.
#include "callmgr/fax_events.h"

#include <cstdint>

#include "callmgr/hook_events.h"
#include "callmgr/line_state.h"
#include "phonecore/call.h"
#include "phonecore/reinvites.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace {

// Detections of vnh_GetFaxModemEvent.
constexpr uint32_t kFaxDetected1 = 1;
constexpr uint32_t kFaxDetected2 = 2;
constexpr uint32_t kModemDetected = 3;
constexpr uint32_t kFaxInModem = 5;
// The echo canceller's events.
constexpr uint32_t kLecRestore = 0x100014;
constexpr uint32_t kLecOn = 0x100015;
constexpr uint32_t kLecOff = 0x100016;

// Logs an echo-canceller event; false for any other event.
bool logLecEvent(uint32_t event) {
    const char* text = event == kLecRestore ? "LEC restore\n"
                       : event == kLecOn    ? "LEC on\n"
                       : event == kLecOff   ? "LEC off\n"
                                            : nullptr;
    // An event of 0 also ends up here as null, which is why both callers test event != 0 before
    // they log the raw value.
    if (text == nullptr) return false;
    QLX_SIP_LOG(QLX_LOG_INFO, "%s", text);
    return true;
}

// A call that carries voice-band data keeps its media: the events are only logged.
void logVoiceBandData(int chid) {
    uint32_t detection = 0;
    uint32_t event = 0;
    vnh_GetFaxModemEvent(chid, &detection, &event, 0);
    uint32_t ended = 0;
    vnh_GetFaxEndDetect(chid, &ended);
    if (!logLecEvent(event) && event != 0) QLX_SIP_LOG(QLX_LOG_INFO, "fax_Event=0x%08X\n", event);
}

// The new state is stored before the re-INVITE is requested, so the next check already takes that
// state's branch and does not start the same switch twice.
void switchMedia(TessivoCore* lc, int ssid, tessivo_call* call, int faxState, const char* log) {
    call->fax_state = faxState;
    tessivo_call_fax_reinvite(lc, ssid);
    QLX_SIP_LOG(QLX_LOG_INFO, "%s", log);
}

}  // namespace

// Each call makes at most one step through fax_state: idle to fax or modem, modem to fax, or fax
// back to idle. Nothing is read from the DSP unless the line is connected and its active session
// holds a connected call.
void CheckFaxOnCall(TessivoCore* lc) {
    if (lc == nullptr) return;
    const int chid = lc->chid;
    if (GetSysState(chid) != SYS_STATE_CONNECT) return;
    const int ssid = GetActiveSession(chid);
    // The session number indexes lc->call below, so a negative one has to stop here.
    if (ssid < 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "%s: no active session!?\n", "CheckFaxOnCall");
        return;
    }
    tessivo_call* call = lc->call[ssid];
    if (call == nullptr || call->state != LCStateConnected) return;
    // Returning here leaves fax_state untouched, so a voice-band data call never sends a re-INVITE
    // from this function.
    if (call->audio.vbd_enabled) {
        logVoiceBandData(chid);
        return;
    }
    uint32_t detection = 0;
    uint32_t event = 0;
    vnh_GetFaxModemEvent(chid, &detection, &event, 0);
    if (!logLecEvent(event) && event != 0)
        QLX_SIP_LOG(QLX_LOG_INFO, "chid=%d fax_modem=%d fax_event=0x%08X %s\n", chid,
                    static_cast<int>(detection), event, GetVeidName(event));
    switch (call->fax_state) {
        case FAX_IDLE:
            // Detections 1 and 2 both lead to FAX_RUN2, whether or not T.38 is enabled; detection
            // 3 leads to MODEM_RUN.
            if (detection == kFaxDetected1 || detection == kFaxDetected2)
                switchMedia(lc, ssid, call, FAX_RUN2, "SIP go FAX_RUN\n");
            else if (detection == kModemDetected)
                switchMedia(lc, ssid, call, MODEM_RUN, "SIP go MODEM_RUN\n");
            break;
        case MODEM_RUN:
            // A modem call can still turn out to be a fax: with T.38 enabled, detection 5 moves it
            // on to FAX_RUN2. Detections 1 and 2 are ignored in this state.
            if (lc->t38_enabled && detection == kFaxInModem)
                switchMedia(lc, ssid, call, FAX_RUN2, "SIP go FAX_RUN2\n");
            break;
        case FAX_RUN2: {
            // Without T.38 the end of the fax is not looked for, and the call stays in FAX_RUN2.
            if (!lc->t38_enabled) break;
            uint32_t ended = 0;
            vnh_GetFaxEndDetect(chid, &ended);
            if (ended == 0) break;
            vnh_GetFaxModemEvent(chid, &detection, nullptr, 1);
            // Back in idle, a later detection on the same call can start another switch.
            call->fax_state = FAX_IDLE;
            qlx_tessivo_call_off_fax_reinvite(lc, ssid);
            QLX_SIP_LOG(QLX_LOG_INFO, "SIP go FAX_IDLE\n");
            break;
        }
        default:
            break;
    }
}
