// The far end ended a call of the line (BYE, CANCEL, or the end of a network conference's
// call): the user-agent call is finished, the media stopped and the call freed.
#include <time.h>

#include <cstdio>

#include "phonecore/call_progress.h"
#include "phonecore/calls.h"
#include "phonecore/media.h"
#include "phonecore/session_slots.h"
#include "reinvite_pending.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sua_lock.h"
#include "voiceapi.h"

namespace {

// A T.38 fax in progress is given up to 10 x 100 ms to finish before its call goes.
constexpr int kFaxEndPolls = 10;
constexpr long kFaxEndPollNs = 100L * 1000 * 1000;

void waitForFaxEnd(TessivoCore* lc, tessivo_call* call) {
    if (call->fax_state != FAX_RUN2 || !call->image.ready) return;
    for (int poll = 0; poll < kFaxEndPolls; ++poll) {
        uint32_t ended = 0;
        vnh_GetFaxEndDetect(lc->chid, &ended);
        if (ended != 0) {
            uint32_t detection = 0;
            vnh_GetFaxModemEvent(lc->chid, &detection, nullptr, 1);
            call->fax_state = FAX_IDLE;
            std::printf("SIP go FAX_IDLE in call close");
            return;
        }
        const timespec pause{0, kFaxEndPollNs};
        nanosleep(&pause, nullptr);
    }
}

void hangup(const sua_event* event) {
    phonecore::SuaLock lock;
    sua_call_hangup(event->cid, event->did);
}

void freeCall(TessivoCore* lc, int ssid) {
    phonecore::clearReinvite(lc, ssid);
    tessivo_call_free(lc->call[ssid]);
    lc->call[ssid] = nullptr;
}

}  // namespace

int tessivo_call_closed(TessivoCore* lc, int ssid, sua_event* event) {
    if (lc == nullptr || !tessivo_valid_slot(ssid) || event == nullptr) return 0;
    lc->ringing[ssid] = 0;
    if (tessivo_call* call = lc->call[ssid]) waitForFaxEnd(lc, call);
    hangup(event);
    media_stream_stop_with_dsp(lc, ssid);
    freeCall(lc, ssid);
    return 0;
}

int tessivo_call_terminated_3way_on_server(TessivoCore* lc, int ssid, sua_event* event) {
    if (lc == nullptr || !tessivo_valid_slot(ssid) || event == nullptr) return 0;
    lc->ringing[ssid] = 0;
    hangup(event);
    // Session 0's call went to the conference server; slot 2 is the server's call.
    if (ssid != 0) media_stream_stop_with_dsp(lc, ssid);
    freeCall(lc, ssid);
    return 0;
}
