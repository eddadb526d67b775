// What a refused re-INVITE or UPDATE does to an established call: it stays up. A 491
// (the peer's re-INVITE crossed ours) sends ours once more after the back-off of RFC 3261
// section 14.1, 481 and 408 mean the dialog is gone (BYE, the call ends), and any other
// refusal puts the call back in the state it had before the request.
#include <cstring>

#include "callmgr/line_state.h"
#include "callmgr/timer_table.h"
#include "phonecore/authentication.h"
#include "phonecore/calls.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/media.h"
#include "phonecore/reinvites.h"
#include "phonecore/sdp_context.h"
#include "phonecore/session_slots.h"
#include "phonecore/uglib.h"
#include "reinvite_pending.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/random.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sua_lock.h"
#include "voiceapi.h"

namespace {

using phonecore::ReinviteKind;

constexpr int kDialTone = 12;
// Back-off before sending a re-INVITE again after 491, in ms (RFC 3261 section 14.1: 2.1
// to 4 s in units of 10 ms).
constexpr int kRetryMinMs = 2100;
constexpr int kRetryMaxMs = 4000;
constexpr int kRetryStepMs = 10;
// The status of a request that timed out in the user-agent layer.
constexpr int kTimeout = -110;

struct Pending {
    TessivoCore* lc = nullptr;
    tessivo_call* call = nullptr;  // compared, never followed, unless it is still the slot's
    int cid = -1;
    ReinviteKind kind = ReinviteKind::Hold;
    int previousState = LCStateConnected;
    int faxPort = 0;
    int faxState = 0;
    bool retried = false;  // the one resend after 491 is scheduled or sent
    int timer = -1;        // the resend's timer, kept across records of the slot
};

Pending pending[MAX_VOIP_PORTS][TESSIVO_CALL_SLOTS];

Pending* slotOf(const TessivoCore* lc, int ssid) {
    if (lc == nullptr || lc->chid < 0 || lc->chid >= MAX_VOIP_PORTS || !tessivo_valid_slot(ssid))
        return nullptr;
    return &pending[lc->chid][ssid];
}

// The record of the slot when it belongs to the slot's current call.
Pending* currentOf(TessivoCore* lc, int ssid) {
    Pending* entry = slotOf(lc, ssid);
    if (entry == nullptr || entry->lc != lc) return nullptr;
    const tessivo_call* call = lc->call[ssid];
    if (call == nullptr || entry->call != call || entry->cid != call->cid) return nullptr;
    return entry;
}

// The state a request of that kind leaves the call in while it is pending.
int pendingState(ReinviteKind kind) {
    switch (kind) {
        case ReinviteKind::Hold:
            return LCStateHoldPending;
        case ReinviteKind::Resume:
            return LCStateResume;
        case ReinviteKind::Fax:
            return LCStateFaxPending;
        case ReinviteKind::Mcid:
            break;
    }
    return LCStateConnected;
}

const char* kindName(ReinviteKind kind) {
    switch (kind) {
        case ReinviteKind::Hold:
            return "hold";
        case ReinviteKind::Resume:
            return "resume";
        case ReinviteKind::Fax:
            return "fax";
        case ReinviteKind::Mcid:
            break;
    }
    return "MCID";
}

int resend(TessivoCore* lc, int ssid, const Pending& entry) {
    tessivo_call* call = lc->call[ssid];
    if (call->sdpctx != nullptr && entry.kind != ReinviteKind::Mcid)
        ++call->sdpctx->session_version;
    switch (entry.kind) {
        case ReinviteKind::Hold:
            return qlx_tessivo_sua_on_hold(lc, ssid);
        case ReinviteKind::Resume:
            tessivo_core_set_use_info_for_stun(lc);
            return qlx_tessivo_sua_off_hold(lc, ssid);
        case ReinviteKind::Fax:
            return qlx_tessivo_sua_on_fax(lc, ssid, entry.faxPort, entry.faxState);
        case ReinviteKind::Mcid:
            return qlx_tessivo_sua_mcid_reinvite(lc, ssid);
    }
    return -1;
}

// Puts the call back where it was before the refused request.
void restore(TessivoCore* lc, int ssid, const Pending* entry, int status) {
    tessivo_call* call = lc->call[ssid];
    if (entry == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "re-INVITE [%d][%d] refused with %d, the call stays\n",
                    lc->chid, ssid, status);
        return;
    }
    QLX_SIP_LOG(QLX_LOG_WARNING, "%s re-INVITE [%d][%d] refused with %d, the call stays in %d\n",
                kindName(entry->kind), lc->chid, ssid, status, entry->previousState);
    if (call->state == pendingState(entry->kind))
        SetCallState(lc->chid, ssid, &call->state, entry->previousState);
    if (entry->kind == ReinviteKind::Fax) call->image.ready = 0;
    if (entry->kind != ReinviteKind::Hold) return;
    // The user asked for the hold to do something else (a second call, a network
    // conference); without it the connected call keeps the line.
    const int state = GetSysState(lc->chid);
    const int other = tessivo_other_session(ssid);
    if (state == SYS_STATE_CONNECT_EDIT && GetSessionState(lc->chid, other) == SS_STATE_IDLE) {
        vnh_SetPlayTone(lc->chid, other, kDialTone, 0, 0);
    } else if (state != SYS_STATE_SERVER_CONF_HOLD) {
        return;
    }
    SetSysState(lc->chid, SYS_STATE_CONNECT);
    SetActiveSession(lc->chid, tessivo_dsp_session(ssid), 1);
}

int retryTimer(int index);

int indexOf(const Pending* entry) {
    return static_cast<int>(entry - &pending[0][0]);
}

// True while the slot's timer id names a timer of this record: a full restart of the call
// manager empties the timer table, after which the id may belong to someone else.
bool ownsTimer(const Pending* entry) {
    if (entry->timer < 0 || entry->timer >= QLX_TIMER_SLOTS) return false;
    const qlx_timer_slot& slot = callmgr::processTimers().slot(entry->timer);
    return slot.callback == retryTimer && slot.parameter == indexOf(entry);
}

int retryTimer(int index) {
    Pending* entry = &pending[0][0] + index;
    if (ownsTimer(entry)) qlx_timerDestory(entry->timer);
    entry->timer = -1;
    TessivoCore* lc = entry->lc;
    const int ssid = index % TESSIVO_CALL_SLOTS;
    if (lc == nullptr || currentOf(lc, ssid) != entry) return 0;
    tessivo_call* call = lc->call[ssid];
    if (entry->kind != ReinviteKind::Mcid && call->state != pendingState(entry->kind)) return 0;
    QLX_SIP_LOG(QLX_LOG_INFO, "%s re-INVITE [%d][%d] sent again after 491\n", kindName(entry->kind),
                lc->chid, ssid);
    const int sent = resend(lc, ssid, *entry);
    if (sent != 0) {
        restore(lc, ssid, entry, sent);
        phonecore::clearReinvite(lc, ssid);
    }
    return 0;
}

// Schedules the one resend; false when it cannot be (already resent, or no timer free).
bool scheduleRetry(Pending* entry) {
    if (entry->retried) return false;
    const int timer = ownsTimer(entry) ? entry->timer : qlx_timerCreate(retryTimer, indexOf(entry));
    if (timer < 0) return false;
    const int steps = (kRetryMaxMs - kRetryMinMs) / kRetryStepMs + 1;
    const int delay = kRetryMinMs + (sipc_random_get() % steps) * kRetryStepMs;
    if (qlx_timerLaunch(timer, static_cast<unsigned>(delay)) != 0) {
        qlx_timerDestory(timer);
        return false;
    }
    entry->timer = timer;
    entry->retried = true;
    return true;
}

bool hasToTag(const sipc_message_record* request) {
    const char* tag = sipc_name_addr_tag(sipc_message_to_header(request));
    return tag != nullptr && tag[0] != '\0';
}

}  // namespace

namespace phonecore {

void noteReinviteSent(TessivoCore* lc, int ssid, ReinviteKind kind, int previous_state,
                      int fax_port, int fax_state) {
    Pending* entry = slotOf(lc, ssid);
    tessivo_call* call = entry != nullptr ? lc->call[ssid] : nullptr;
    if (call == nullptr) return;
    const bool sameRequest =
        entry->lc == lc && entry->call == call && entry->cid == call->cid && entry->kind == kind;
    if (!sameRequest) {
        entry->retried = false;
        entry->previousState = previous_state;
    }
    entry->lc = lc;
    entry->call = call;
    entry->cid = call->cid;
    entry->kind = kind;
    entry->faxPort = fax_port;
    entry->faxState = fax_state;
}

void clearReinvite(TessivoCore* lc, int ssid) {
    Pending* entry = slotOf(lc, ssid);
    if (entry == nullptr || entry->lc != lc) return;
    // A resend still waiting finds no record and sends nothing.
    const int timer = entry->timer;
    *entry = Pending{};
    entry->timer = timer;
}

bool inDialogRequest(const sua_event* event) {
    if (event == nullptr || event->request == nullptr) return false;
    const char* method = sipc_message_method_get(event->request);
    if (method == nullptr ||
        (std::strcmp(method, "INVITE") != 0 && std::strcmp(method, "UPDATE") != 0))
        return false;
    return hasToTag(event->request);
}

int reinviteFailed(TessivoCore* lc, int ssid, int status, sua_event* event) {
    tessivo_call* call = lc->call[ssid];
    Pending* entry = currentOf(lc, ssid);
    QLX_SIP_LOG(QLX_LOG_INFO, "in-dialog request of [%d][%d] failed with %d\n", lc->chid, ssid,
                status);
    if (status == 401 || status == 407) {
        if (tessivo_call_authentication_required(lc, call, event) == 0) return 0;
    } else if (status == 422) {
        return 0;  // the user-agent layer resends with the peer's Min-SE
    } else if (status == 488 && faxFallback(lc, ssid)) {
        return 0;
    } else if (status == 491 && entry != nullptr && scheduleRetry(entry)) {
        QLX_SIP_LOG(QLX_LOG_INFO, "491: %s re-INVITE [%d][%d] goes again\n", kindName(entry->kind),
                    lc->chid, ssid);
        return 0;
    } else if (status == 481 || status == 408 || status == kTimeout) {
        // The peer no longer knows the dialog: end it on both sides.
        QLX_SIP_LOG(QLX_LOG_WARNING, "re-INVITE [%d][%d] failed with %d: the call ends\n", lc->chid,
                    ssid, status);
        {
            SuaLock lock;
            sua_call_hangup(call->cid, call->did);
        }
        endFailedCall(lc, ssid, false);
        return 0;
    }
    restore(lc, ssid, entry, status);
    clearReinvite(lc, ssid);
    return 0;
}

}  // namespace phonecore
