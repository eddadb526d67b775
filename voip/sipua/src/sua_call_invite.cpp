// Starting a call and acknowledging it: the INVITE, the call record, the ACK, 100
// Trying and the phone core's reference.
#include <cstring>

#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/auth.h"
#include "sipcore/default_port.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipcore/url.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_callback.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_response.h"
#include "sipua/sua_services.h"
#include "sipua/sua_utils.h"
#include "sua_call_watch.h"
#include "sua_dialog_lookup.h"
#include "sua_internal.h"
#include "sua_resend.h"

namespace {

// Starts outgoing calls, acknowledges their answers, sends 100 Trying and keeps one opaque pointer
// per call. An outgoing call takes two steps: sua_call_make_invite() builds a message without
// touching the call list, then sua_call_start_invite() takes that message over, puts it in a new
// client transaction and lists the call in the shared sua.calls. An ACK is built from the dialog
// and its last INVITE, goes straight to the transport and is then kept in the dialog.
constexpr const char* kTraceSource = "sua_call_api";

bool empty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

int sendingSocket(const sipc_transaction_record* transaction) {
    return transaction->send_socket;
}

// Replaces the ACK's Contact by the INVITE's and copies the INVITE's CSeq number and
// Proxy-Authorization headers.
int likeTheInvite(sipc_message_record* ack, const sipc_message_record* invite) {
    sipc_name_addr* contact = nullptr;
    if (sipc_message_contact_at(invite, 0, &contact) >= 0 && contact != nullptr) {
        sipc_name_addr* copy = nullptr;
        // The copy is made before the old Contact is taken off, so a failed copy leaves the ACK's
        // list as it was.
        if (sipc_contact_copy(contact, &copy) != 0) return -4;
        sipc_name_addr* old =
            static_cast<sipc_name_addr*>(sipc_list_element_at(&ack->contact_list, 0));
        if (old != nullptr) {
            sipc_list_delete_at(&ack->contact_list, 0);
            sipc_contact_destroy(old);
        }
        if (sipc_list_insert_at(&ack->contact_list, copy, 0) < 0) {
            sipc_contact_destroy(copy);
            return -4;
        }
    }
    if (invite->cseq != nullptr && invite->cseq->number != nullptr && ack->cseq != nullptr) {
        // An ACK must carry the number of the INVITE it acknowledges: for CSeq 7 INVITE it says 7
        // ACK, whatever number the dialog builder chose. Duplicating first leaves the old number
        // in place when memory runs out.
        char* number = sipc_str_duplicate(invite->cseq->number);
        if (number == nullptr) return -4;
        sipc_mem_release(ack->cseq->number);
        sipc_cseq_number_set(ack->cseq, number);
    }
    // An ACK gets no response, so a proxy cannot challenge it; the credentials that the INVITE
    // passed with have to be in it from the start.
    sua_copy_proxy_authorizations(invite, ack);
    return 0;
}

// Where an ACK goes: the first Route when it is loose, else the request URI's maddr or
// host; port 5060 when none is written.
void ackDestination(const sipc_message_record* ack, const char** host, int* port) {
    // The host handed back points into the ACK itself and is valid only while that message lives.
    // A first Route without lr is passed over, and the request URI decides.
    sipc_name_addr* route = nullptr;
    if (sipc_message_route_at(ack, 0, &route) >= 0 && route != nullptr &&
        sua_param(&route->url.params, "lr") != nullptr) {
        *host = route->url.host;
        *port = route->url.port;
    } else {
        const char* maddr = sua_param_value(&ack->req_uri.params, "maddr");
        *host = maddr != nullptr ? maddr : ack->req_uri.host;
        *port = ack->req_uri.port;
    }
    if (*port == 0) *port = SIPC_DEFAULT_PORT;
}

}  // namespace

// Accepts a dialog id or a call id: the dialog lookup comes first, and the call lookup only
// follows when it fails. An id of 0 or below skips both and gives -6. The pointer replaces the
// earlier one, and neither is freed here.
int sua_call_store_reference(int id, void* reference) {
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (id > 0 && sua_call_dialog_lookup(id, &call, &dialog) != 0) sua_call_lookup(id, &call);
    if (call == nullptr) {
        SIPC_TRACE(2, "sua: No call here?\n");
        return -6;
    }
    call->reference = reference;
    return 0;
}

// Takes a call id only, unlike sua_call_store_reference(). Null can mean an unknown call or a call
// without a reference, as sua_call_start_invite() begins with none.
void* sua_call_get_reference(int cid) {
    sua_call_rec* call = nullptr;
    if (sua_call_lookup(cid, &call) != 0) {
        SIPC_TRACE(2, "sua: No call here?\n");
        return nullptr;
    }
    return call->reference;
}

// On success the caller owns *invite, until it is given to sua_call_start_invite(). On failure
// *invite is null and there is nothing to free.
int sua_call_make_invite(sipc_message_record** invite, const char* to, const char* from,
                         const char* route, const char* subject, int socket) {
    *invite = nullptr;
    if (empty(to)) return -2;
    // Parsed only to turn down a malformed callee before anything is built; the parsed form is
    // dropped and the builder gets the original text.
    sipc_name_addr* callee = nullptr;
    int status = sipc_to_create(&callee);
    if (status != 0) return status;
    status = sipc_to_parse_text(callee, to);
    sipc_to_destroy(callee);
    if (status != 0) return status;
    sipc_message_record* built = nullptr;
    status = sua_build_out_of_dialog_request(&built, "INVITE", to, sua.transport, from,
                                             empty(route) ? nullptr : route, nullptr, socket);
    if (status != 0) return status;
    status = sua_request_add_contact(built, nullptr);
    // A subject already in the built message wins, so the header does not appear twice.
    if (status == 0 && !empty(subject) && sua_header_value(built, "subject") == nullptr)
        status = sipc_message_add_header(built, "Subject", subject);
    if (status != 0) {
        sipc_message_destroy(built);
        return status;
    }
    *invite = built;
    return 0;
}

// Consumes a non-null invite whatever the outcome: it is queued in the transaction or destroyed
// here, so the caller must not use it afterwards. Returns the new call's id, or the error of the
// step that failed before the call was listed.
int sua_call_start_invite(sipc_message_record* invite) {
    if (invite == nullptr) return -2;
    sua_call_rec* call = nullptr;
    int status = sua_call_new(&call);
    if (status != 0) {
        sipc_message_destroy(invite);
        return status;
    }
    sipc_transaction_record* transaction = nullptr;
    status = sua_transaction_create(&transaction, SIPC_KIND_ICT, sua.sipc, invite);
    if (status != 0) {
        sua_call_free(call);
        sipc_message_destroy(invite);
        return status;
    }
    call->invite_client = transaction;
    sua_call_watch_periodic(call);
    // The owner is attached before the INVITE is queued, so whoever handles the transaction's
    // events can find the call from the start.
    sipc_transaction_set_user_data(transaction,
                                   sua_transaction_owner_new(call, nullptr, nullptr, nullptr));
    if (sua_transaction_queue_message(transaction, invite) != 0) sipc_message_destroy(invite);
    call->reference = nullptr;
    sua_list_push_front(&sua.calls, call);
    sua_call_watch_listed(call);
    sua_call_touch(call);
    // Runs once the call is in sua.calls; call->id is read for the return value only after this.
    sua_update_ids();
    sua_wakeup();
    return call->id;
}

// Finds the dialog, its call and its last INVITE in one go, for building an ACK or a Replaces URI.
// A non-null result guarantees that (*dialog)->dialog and the transaction's request are set, and
// the callers use both without testing them again.
const sipc_transaction_record* sua_call_dialog_invite(int did, sua_call_rec** call,
                                                      sua_dialog_rec** dialog) {
    if (sua_call_dialog_lookup(did, call, dialog) != 0 || (*dialog)->dialog == nullptr) {
        SIPC_TRACE(2, "sua: No call here?\n");
        return nullptr;
    }
    const sipc_transaction_record* invite = sua_find_last_invite(*call, *dialog);
    if (invite == nullptr || invite->request == nullptr) {
        SIPC_TRACE(2, "sua: No transaction for call?\n");
        return nullptr;
    }
    return invite;
}

int sua_call_make_ack(int did, sipc_message_record** ack) {
    *ack = nullptr;
    if (did < 1) return -2;
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    const sipc_transaction_record* invite = sua_call_dialog_invite(did, &call, &dialog);
    if (invite == nullptr) return -6;
    const sipc_message_record* request = invite->request;
    if (request->method == nullptr || std::strcmp(request->method, "INVITE") != 0) {
        SIPC_TRACE(2, "sua: ACK are only sent for invite transactions\n");
        return -2;
    }
    // The ACK leaves by the transport named in the INVITE's Via and by the same socket; UDP stands
    // in when the Via yields no transport.
    const char* transport = sua_via_transport(request);
    sipc_message_record* built = nullptr;
    int status =
        sua_build_dialog_request(&built, "ACK", dialog->dialog,
                                 transport != nullptr ? transport : "UDP", sendingSocket(invite));
    if (status != 0) return status;
    status = likeTheInvite(built, request);
    if (status != 0) {
        sipc_message_destroy(built);
        return status;
    }
    *ack = built;
    return 0;
}

int sua_call_post_ack(int did, sipc_message_record* ack) {
    if (did < 1) return -2;
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_call_dialog_lookup(did, &call, &dialog) != 0) {
        SIPC_TRACE(2, "sua: No call here?\n");
        sipc_message_destroy(ack);
        return -6;
    }
    // A null ack asks for a standard one, built here by sua_call_make_ack(); a caller that needs
    // its own headers or body builds it first and passes it in.
    if (ack == nullptr) {
        const int built = sua_call_make_ack(did, &ack);
        if (built != 0) return built;
    }
    const char* host = nullptr;
    int port = 0;
    ackDestination(ack, &host, &port);
    const int sent = cb_send_to_transport(nullptr, ack, host, port, ack->out_socket);
    // The dialog owns one ACK at a time: the earlier one is freed and the new one takes its place,
    // even when the transport reported a failure. The caller must not free the message it passed.
    sipc_message_destroy(dialog->stored_ack);
    dialog->stored_ack = ack;
    // Positive transport results become 0 and the others pass through: 1 gives 0, -1 stays -1.
    return sent > 0 ? 0 : sent;
}

int sua_call_send_trying(int tid, const sipc_message_record* invite) {
    if (tid <= 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "transaction id is invalid!\n");
        return -1;
    }
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    sipc_transaction_record* transaction = nullptr;
    if (sua_call_transaction_find(tid, &call, &dialog, &transaction) != 0) return -6;
    sipc_message_record* trying = nullptr;
    const int built = _sua_build_response_default(&trying, nullptr, 100, invite);
    if (built != 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "_sua_build_response_default Fail!\n");
        return built;
    }
    sipc_message_add_content_length(trying, "0");
    // Queueing hands the response to the transaction; only when that is refused is it still ours
    // to free.
    if (sua_transaction_queue_message(transaction, trying) != 0) sipc_message_destroy(trying);
    sua_wakeup();
    return 0;
}
