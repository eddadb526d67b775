// Ending a call (CANCEL, 486 or BYE) and PRACK (RFC 3262) for reliable provisional
// answers.
#include <cstdio>
#include <cstring>

#include "sipcore/dialog.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_services.h"
#include "sipua/sua_utils.h"
#include "sua_call_watch.h"
#include "sua_header_texts.h"
#include "sua_internal.h"

namespace {

// Ends calls and acknowledges reliable provisional answers. Hanging up picks the message from the
// call's state: CANCEL for an outgoing INVITE with only a provisional answer, 486 for an incoming
// one still open, BYE otherwise if there is a dialog. CANCEL leaves the dialog alone, while BYE
// drops the protocol dialog whether or not the message could be sent. A PRACK is made and posted
// in two steps, and each checks through prackTarget that the INVITE is still in its provisional
// phase.
constexpr const char* kTraceSource = "sua_call_api";
constexpr int kRackMax = 128;

// SIP allows a CANCEL only after a provisional answer has come, so an INVITE without any answer
// does not qualify.
bool provisionallyAnswered(const sipc_transaction_record* transaction) {
    const sipc_message_record* last = transaction != nullptr ? transaction->last_response : nullptr;
    return last != nullptr && last->status >= 100 && last->status <= 199;
}

// An incoming INVITE that has no final answer yet.
bool awaitingAnswer(const sipc_transaction_record* transaction) {
    return transaction != nullptr &&
           (transaction->state == IST_PRE_PROCEEDING || transaction->state == IST_PROCEEDING);
}

int cancel(const sipc_transaction_record* invite) {
    sipc_message_record* request = nullptr;
    int status = sua_build_cancel(&request, invite->request, invite->send_socket);
    if (status != 0) {
        SIPC_TRACE(2, "sua: cannot terminate this call!\n");
        return status;
    }
    sipc_transaction_record* transaction = nullptr;
    status = sua_transaction_create(&transaction, SIPC_KIND_NICT, sua.sipc, request);
    if (status != 0) {
        sipc_message_destroy(request);
        SIPC_TRACE(2, "sua: cannot initiate SIP transaction!\n");
        return status;
    }
    // No call holds the CANCEL transaction, so the layer's list must keep it for release.
    sua_transaction_to_layer(transaction);
    if (sua_transaction_queue_message(transaction, request) != 0) sipc_message_destroy(request);
    sua_wakeup();
    // 1 tells a sent CANCEL from the 0 of a sent BYE.
    return 1;
}

// Ends the protocol dialog on this side; the release pass then removes the dialog and
// releases its call.
void endDialog(sua_call_rec* call, sua_dialog_rec* dialog) {
    sua_call_touch(call);  // its dialog's number changes on the id pass
    sipc_dialog_destroy(dialog->dialog);
    dialog->dialog = nullptr;
    sua_update_ids();
}

int bye(sua_call_rec* call, sua_dialog_rec* dialog) {
    const sipc_transaction_record* invite = sua_find_last_invite(call, dialog);
    // The socket of the last INVITE is used, so that the BYE takes the same way; a listening
    // socket serves when there is none.
    const int socket = invite != nullptr ? invite->send_socket : sua_listen_socket(0);
    sipc_message_record* request = nullptr;
    int status = sua_build_bye(&request, dialog->dialog, sua.transport, socket);
    if (status != 0) {
        // A dialog whose BYE cannot be made (a peer without a usable Contact) is ended
        // all the same: kept, it would hold its call for good.
        SIPC_TRACE(2, "sua: cannot terminate this call!\n");
        endDialog(call, dialog);
        return status;
    }
    sua_texts::addAllowHeaders(request);
    sua_add_authorization(request, nullptr);
    status = sua_dialog_send_request(call, dialog, request);
    if (status != 0) {
        SIPC_TRACE(2, "sua: cannot initiate SIP transaction!\n");
        endDialog(call, dialog);
        return status;
    }
    // Only after sending, since the send call is given the dialog with its protocol dialog still
    // attached.
    endDialog(call, dialog);
    return 0;
}

// The call, dialog and INVITE client transaction of a PRACK's transaction id; -6 with
// the trace when any is missing.
int prackTarget(int tid, sua_call_rec** call, sua_dialog_rec** dialog,
                sipc_transaction_record** transaction) {
    // The protocol dialog is checked as well, as the PRACK is built from it.
    if (tid == 0 || sua_call_transaction_find(tid, call, dialog, transaction) != 0 ||
        *dialog == nullptr || (*dialog)->dialog == nullptr || (*transaction)->request == nullptr ||
        (*transaction)->request->method == nullptr) {
        SIPC_TRACE(2, "sua: No call here or no transaction for call\n");
        return -6;
    }
    if (std::strcmp((*transaction)->request->method, "INVITE") != 0) return -2;
    // A final answer moves the INVITE out of this state, and then a PRACK is too late.
    if ((*transaction)->state != ICT_PROCEEDING) return -3;
    return 0;
}

}  // namespace

int sua_call_hangup(int cid, int did) {
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    // A dialog id wins over the call id. With a call id alone the first dialog is used, which may
    // be null.
    if (did > 0) {
        if (sua_call_dialog_lookup(did, &call, &dialog) != 0) {
            SIPC_TRACE(2, "sua: No call here?\n");
            return -6;
        }
    } else {
        if (cid <= 0) return -2;
        if (sua_call_lookup(cid, &call) != 0) return -6;
        dialog = call->dialogs;
    }
    sipc_transaction_record* outgoing = sua_find_last_client_invite(call, dialog);
    const bool confirmed =
        dialog != nullptr && dialog->dialog != nullptr && dialog->dialog->state == DIALOG_CONFIRMED;
    if (!confirmed) {
        // Works without a dialog too, as the CANCEL is built from the INVITE itself.
        if (outgoing != nullptr && provisionallyAnswered(outgoing)) return cancel(outgoing);
        if (dialog == nullptr || dialog->dialog == nullptr) {
            SIPC_TRACE(2, "sua: No established dialog!\n");
            return -3;
        }
    }
    // With no outgoing INVITE the last one may be incoming and still unanswered.
    if (outgoing == nullptr) {
        sipc_transaction_record* incoming = sua_find_last_server_invite(call, dialog);
        if (awaitingAnswer(incoming)) {
            // A To tag shows a re-INVITE inside an existing dialog. For the initial INVITE the 486
            // is all that is needed, while after refusing a re-INVITE the BYE must still follow.
            const bool initial = incoming->request == nullptr || incoming->request->to == nullptr ||
                                 sua_param(&incoming->request->to->params, "tag") == nullptr;
            const int refused = sua_call_post_answer(incoming->transactionid, 486, nullptr);
            if (initial) return refused;
        }
        if (dialog == nullptr || dialog->dialog == nullptr) {
            SIPC_TRACE(2, "sua: cannot terminate this call!\n");
            return -3;
        }
    }
    return bye(call, dialog);
}

int sua_call_make_prack(int tid, sipc_message_record** prack) {
    *prack = nullptr;
    if (tid < 0) return -2;
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    sipc_transaction_record* transaction = nullptr;
    const int found = prackTarget(tid, &call, &dialog, &transaction);
    if (found != 0) return found;
    const sipc_message_record* invite = transaction->request;
    // RAck repeats the number and method of the INVITE's CSeq, so both must be there.
    if (invite->cseq == nullptr || invite->cseq->number == nullptr ||
        invite->cseq->method == nullptr)
        return -5;
    const char* transport = sua_via_transport(invite);
    sipc_message_record* built = nullptr;
    const int status = sua_build_dialog_request(&built, "PRACK", dialog->dialog,
                                                transport != nullptr ? transport : "UDP",
                                                transaction->send_socket);
    if (status != 0) return status;
    const char* rseq = sua_header_value(transaction->last_response, "rseq");
    if (rseq != nullptr && rseq[0] != '\0') {
        char rack[kRackMax];
        // RSeq 1 and CSeq 314 INVITE give "1 314 INVITE", which tells the peer which provisional
        // answer is meant.
        std::snprintf(rack, sizeof rack, "%s %s %s", rseq, invite->cseq->number,
                      invite->cseq->method);
        sipc_message_add_header(built, "RAck", rack);
    }
    *prack = built;
    return 0;
}

// The message is taken over: it is freed when the target no longer fits, and the caller must not
// use it after the call.
int sua_call_post_prack(int tid, sipc_message_record* prack) {
    if (tid < 0 || prack == nullptr) {
        sipc_message_destroy(prack);
        return -2;
    }
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    sipc_transaction_record* transaction = nullptr;
    const int found = prackTarget(tid, &call, &dialog, &transaction);
    if (found != 0) {
        sipc_message_destroy(prack);
        return found;
    }
    const int sent = sua_dialog_send_request(call, dialog, prack);
    // Counts only PRACKs whose sending was reported as successful.
    if (sent == 0) ++dialog->early_pracks;
    return sent;
}
