// ACKs for 200 answers to the line's INVITEs, and the end of a call whose 200 crossed
// this side's CANCEL or BYE.
#include "phonecore/call_headers.h"
#include "phonecore/call_progress.h"
#include "phonecore/calls.h"
#include "phonecore/proxy_config.h"
#include "phonecore/session_slots.h"
#include "phonecore/uglib.h"
#include "sipcore/message.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sua_lock.h"

namespace {

// Builds and sends the ACK of the event's dialog, with the configuration's contact when
// there is one; the layer sends a default ACK when none could be built. Needs the lock.
void sendAck(int did, const tessivo_proxy_config* proxy) {
    sipc_message_record* ack = nullptr;
    if (sua_call_make_ack(did, &ack) != 0) {
        sipc_message_destroy(ack);
        ack = nullptr;
    }
    if (ack != nullptr && proxy != nullptr) {
        QLX_SIP_LOG(QLX_LOG_INFO, "lc->call[ssid]->proxy contact is %s\n", proxy->contact);
        tessivo_replace_contact(ack, proxy);
    }
    sua_call_post_ack(did, ack);
}

}  // namespace

int qlx_sua_call_ack(TessivoCore* lc, int ssid, sua_event* event) {
    if (lc == nullptr || event == nullptr) return -1;
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_sua_call_ack , lc->chid %d\n", lc->chid);
    const tessivo_call* call = tessivo_valid_slot(ssid) ? lc->call[ssid] : nullptr;
    if (call == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "Call null[%d][%d]\n", lc->chid, ssid);
        QLX_SIP_LOG(QLX_LOG_WARNING, "qlx_sua_call_ack Call null[%d][%d]\n", lc->chid, ssid);
        return -1;
    }
    phonecore::SuaLock lock;
    sendAck(event->did, call->proxy);
    return 0;
}

int qlx_sua_call_ack_for_cancel(TessivoCore* lc, int ssid, sua_event* event) {
    if (lc == nullptr || event == nullptr) return 0;
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_sua_call_ack_for_cancel , lc->chid %d\n", lc->chid);
    const tessivo_call* previous = tessivo_valid_slot(ssid) ? lc->previous_call[ssid] : nullptr;
    phonecore::SuaLock lock;
    sendAck(event->did, previous != nullptr ? previous->proxy : nullptr);
    // The user already hung up: the session the 200 just set up must end again.
    const int ended = sua_call_hangup(event->cid, event->did);
    QLX_SIP_LOG(QLX_LOG_INFO, "200 OK crossed the end of call %d: BYE %d\n", event->cid, ended);
    return 0;
}
