// A REFER inside a call: accepted with 202 and a first NOTIFY, and carried out by calling
// its target on the other session when that one is free.
#include "answer_parts.h"
#include "callmgr/line_state.h"
#include "other_session.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/in_dialog.h"
#include "phonecore/line_core.h"
#include "phonecore/media.h"
#include "phonecore/uglib.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sua_lock.h"
#include "voiceapi.h"

namespace {

constexpr int kHoldTone = 37;

// Looks up the first header of that name; null covers a missing message as well as a missing
// header.
const char* headerValue(const sipc_message_record* message, const char* name) {
    sipc_header_record* header = nullptr;
    if (message == nullptr || sipc_message_find_header(message, name, 0, &header) < 0 ||
        header == nullptr)
        return nullptr;
    return sipc_header_value_get(header);
}

}  // namespace

// Answers first and acts afterwards: the 202 and the first NOTIFY go out even when no target was
// given or the other session is busy. The session that received the REFER keeps its call while the
// other one dials.
void qlx_tessivo_process_refer(TessivoCore* lc, int ssid, sua_event* event) {
    const int chid = lc->chid;
    const char* target = headerValue(event->request, "Refer-To");
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_tessivo_process_refer h->hvalue is %s\n",
                target != nullptr ? target : "");
    const char* referredBy = headerValue(event->request, "Referred-By");
    if (referredBy != nullptr && referredBy[0] != '\0')
        QLX_SIP_LOG(QLX_LOG_INFO, "qlx_tessivo_process_refer referred_by->hvalue is %s\n",
                    referredBy);
    {
        // The inner block limits the lock to building and posting the 202; it is released before
        // the NOTIFY below.
        phonecore::SuaLock lock;
        sipc_message_record* answer = nullptr;
        if (sua_call_make_answer(event->tid, 202, &answer) == 0 && answer != nullptr) {
            phonecore::addAnswerParts(lc, ssid, answer, {false, false});
            sua_call_post_answer(event->tid, 202, answer);
        }
    }
    // The transfer has only begun: the referrer hears of its end in a later NOTIFY.
    const tessivo_call* call = lc->call[ssid];
    // The call record's dialog is preferred, with the event's own as fallback when the session has
    // no record.
    const int dialog = call != nullptr ? call->did : event->did;
    qlx_sua_transfer_send_notify(dialog, 2, "SIP/2.0 100 Trying");
    const int other = phonecore::otherSession(ssid);
    // Only an idle session may place the new call, so an existing second call is not disturbed.
    if (GetSessionState(chid, other) != SS_STATE_IDLE) {
        QLX_SIP_LOG(QLX_LOG_INFO, "SUA_CALL_REFERED: no idle session\n");
        return;
    }
    // Checked before the tone and the session switch, so a REFER without a target leaves the
    // line's state alone.
    if (target == nullptr) return;
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_tessivo_process_refer 002\n");
    // The tone goes to the session that received the REFER, not to the one about to dial.
    vnh_SetPlayTone(chid, tessivo_dsp_session(ssid), kHoldTone, 0, 0);
    SetActiveSession(chid, other, 1);
    tessivo_core_invite(lc, other, target);
    // Set last, once the other session is active and its INVITE has been requested.
    SetSysState(chid, SYS_STATE_TRANSFERRING);
}
