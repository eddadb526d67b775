// A call request sent again after a 3xx (to the new target), a 401 or 407 (with
// credentials) or a 422 (with the interval the peer asks for).
#include <strings.h>

#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/dialog.h"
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
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"
#include "sua_call_watch.h"
#include "sua_internal.h"
#include "sua_resend.h"

namespace {

// Sends a rejected call request again in a new transaction. sua_call_retry_request() copies the
// old request, adapts the copy to the answer (new target, credentials or longer session interval)
// and only then creates the transaction and changes the call's records. For the call's initial
// INVITE the old transaction and dialog are dropped; for a request inside a dialog the new
// transaction joins that dialog. Errors before the new transaction exists leave the call's
// transactions as they were.
constexpr const char* kTraceSource = "sua_call_api";

// A message under construction, freed unless handed on.
struct Draft {
    sipc_message_record* message = nullptr;
    // Lets the many early returns below skip the clean-up. Handing the message on means setting
    // the pointer to null first.
    ~Draft() { sipc_message_destroy(message); }
};

// The first Contact of the answer that the layer's transport can reach.
const sipc_name_addr* reachableContact(const sipc_message_record* answer) {
    for (int pos = 0; sipc_list_past_end(&answer->contact_list, pos) == 0; ++pos) {
        auto* contact =
            static_cast<sipc_name_addr*>(sipc_list_element_at(&answer->contact_list, pos));
        if (contact == nullptr) continue;
        // A Contact that names no transport counts as UDP: it is taken when the layer runs on UDP
        // and passed over when it runs on TCP. The pointer returned belongs to the answer.
        const char* transport = sua_param_value(&contact->url.params, "transport");
        if (transport != nullptr ? strcasecmp(transport, sua.transport) == 0
                                 : strcasecmp(sua.transport, "udp") == 0)
            return contact;
    }
    return nullptr;
}

int redirect(sipc_message_record* copy, const sipc_message_record* answer) {
    const sipc_name_addr* contact = reachableContact(answer);
    if (contact == nullptr) {
        SIPC_TRACE(2, "sua: contact header\n");
        return -5;
    }
    // A To tag marks a request inside a dialog, whose route set must stay whole; the first Route
    // is dropped only from a request without one.
    const bool toTag = copy->to != nullptr && sua_param(&copy->to->params, "tag") != nullptr;
    if (strcasecmp(contact->url.host, copy->req_uri.host) == 0 &&
        sua_param_value(&contact->url.params, "maddr") != nullptr &&
        sipc_list_count(&copy->route_list) > 0 && !toTag) {
        auto* route = static_cast<sipc_name_addr*>(sipc_list_element_at(&copy->route_list, 0));
        sipc_list_delete_at(&copy->route_list, 0);
        sipc_route_destroy(route);
    }
    // The target is copied in full before the old request URI is cleared, so a failed copy leaves
    // the draft's URI intact.
    sipc_url target{};
    sipc_url_reset(&target);
    int status = sipc_url_copy(&contact->url, &target);
    if (status != 0) {
        sipc_url_clear(&target);
        return status;
    }
    sipc_url_clear(&copy->req_uri);
    sipc_message_uri_set(copy, &target);
    // The answer's Diversion headers go first among the extension headers, in order.
    int inserted = 0;
    sipc_header_record* diversion = nullptr;
    // Each search resumes one past the last hit. With two Diversion headers, inserted is 0 and
    // then 1, so they keep their order ahead of the headers already there.
    for (int pos = sipc_message_find_header(answer, "diversion", 0, &diversion); pos >= 0;
         pos = sipc_message_find_header(answer, "diversion", pos + 1, &diversion)) {
        sipc_header_record* header = nullptr;
        if ((status = sipc_header_copy(diversion, &header)) != 0) return status;
        if (sipc_list_insert_at(&copy->extension_headers, header, inserted++) < 0) {
            sipc_header_destroy(header);
            return -4;
        }
    }
    return 0;
}

const char* sessionExpiresName(const sipc_message_record* message) {
    // The long name is tried first, then the compact form x; the name found is the one later
    // rewritten, so the request keeps its form.
    if (sua_header_value(message, "session-expires") != nullptr) return "session-expires";
    return sua_header_value(message, "x") != nullptr ? "x" : nullptr;
}

// 422: the Session-Expires asks for the peer's Min-SE, which the request also names.
int takeMinSe(sipc_message_record* copy, const sipc_message_record* answer) {
    const char* name = sessionExpiresName(copy);
    sipc_call_info_record* asked = nullptr;
    sipc_call_info_record* minimum = nullptr;
    int status = sipc_call_info_create(&asked);
    if (status == 0) status = sipc_call_info_create(&minimum);
    const char* minimumText = sua_header_value(answer, "min-se");
    // Both headers must be there and parse, and Min-SE must be above 0. Otherwise the result is
    // the creation error, or -5 when only the headers are at fault.
    const bool parsed =
        status == 0 && name != nullptr && minimumText != nullptr &&
        sipc_content_disposition_parse_text(asked, sua_header_value(copy, name)) == 0 &&
        sipc_content_disposition_parse_text(minimum, minimumText) == 0 &&
        asked->element != nullptr && minimum->element != nullptr &&
        sua_positive_number(minimum->element) > 0;
    if (!parsed) {
        sipc_call_info_destroy(asked);
        sipc_call_info_destroy(minimum);
        SIPC_TRACE(2, "sua: missing Min-SE or Session-Expires in dialog\n");
        return status != 0 ? status : -5;
    }
    char* seconds = sipc_str_duplicate(minimum->element);
    char* text = nullptr;
    if (seconds != nullptr) {
        // Only the number is exchanged while parameters stay in the parsed value:
        // "600;refresher=uac" with a Min-SE of 1800 becomes "1800;refresher=uac".
        sipc_mem_release(asked->element);
        sipc_call_info_element_set(asked, seconds);
        status = sipc_call_info_format(asked, &text);
    } else {
        status = -4;
    }
    if (status == 0) status = sua_set_header_value(copy, name, text);
    // The code -6 is taken to mean that the request has no Min-SE yet, and only then is one added;
    // other results are not treated as errors.
    if (status == 0 && sua_set_header_value(copy, "min-se", minimum->element) == -6)
        status = sipc_message_add_header(copy, "Min-SE", minimum->element);
    sipc_mem_release(text);
    sipc_call_info_destroy(asked);
    sipc_call_info_destroy(minimum);
    return status;
}

}  // namespace

// Returns 0 once the retry is under way, -2 without a request and an answer to work from, -1 at
// the redirection limit, SUA_CALL_NO_CREDENTIALS for a challenge that cannot be met, or the error
// of the step that failed. The caller's dialog pointer is dead after a retried initial INVITE,
// because that dialog is freed.
int sua_call_retry_request(sua_call_rec* call, sua_dialog_rec* dialog,
                           sipc_transaction_record* transaction) {
    if (call == nullptr || transaction == nullptr || transaction->request == nullptr ||
        transaction->last_response == nullptr)
        return -2;
    const sipc_message_record* answer = transaction->last_response;
    const int status = answer->status;
    const bool redirection = status >= 300 && status <= 399;
    // A redirect loop must not send INVITEs forever.
    if (redirection && call->redirects >= SUA_CALL_MAX_REDIRECTIONS) {
        SIPC_TRACE(2, "sua: too many redirections for this call\n");
        return -1;
    }
    Draft copy;
    int result = sua_resend_copy(transaction->request, &copy.message);
    if (result != 0) return result;
    if (copy.message->cseq == nullptr || copy.message->cseq->number == nullptr ||
        sipc_list_count(&copy.message->via_list) <= 0) {
        SIPC_TRACE(2, "sua: missing via or cseq header\n");
        return -5;
    }
    if (redirection && (result = redirect(copy.message, answer)) != 0) return result;
    if ((result = sua_resend_prepare(copy.message)) != 0) return result;
    // A challenge is answered with the account's credentials or not at all: sent again
    // without them the request only draws the same challenge and spends a retry. The
    // phone core brings the account in when it handles the challenge, and the periodic
    // pass can come to the challenged transaction first.
    const bool challenge = status == 401 || status == 407;
    if (challenge && sua_resend_add_credentials(copy.message, answer) != 0) {
        SIPC_TRACE(2, "sua: no credentials for the challenge, request not sent again\n");
        return SUA_CALL_NO_CREDENTIALS;
    }
    // Comes after the credentials test, so a challenge that has to wait for the account does not
    // use up a sequence number.
    if (dialog != nullptr && dialog->dialog != nullptr) ++dialog->dialog->local_cseq;
    if (status == 422 && (result = takeMinSe(copy.message, answer)) != 0) return result;
    // For a redirect or a 422 credentials are a help and no condition, so the result is not looked
    // at.
    if (!challenge) sua_resend_add_credentials(copy.message, answer);
    // Follows the last edit of the copy, so that the text sent is made from the changed headers.
    sipc_message_mark_dirty(copy.message);

    const bool invite =
        copy.message->method != nullptr && std::strcmp(copy.message->method, "INVITE") == 0;
    sipc_transaction_record* retry = nullptr;
    result = sua_transaction_create(&retry, invite ? SIPC_KIND_ICT : SIPC_KIND_NICT, sua.sipc,
                                    copy.message);
    if (result != 0) return result;
    // Counted only when the new transaction exists; a redirect that failed earlier does not bring
    // the call closer to its limit.
    if (redirection) ++call->redirects;
    sua_call_touch(call);
    if (transaction == call->invite_client) {
        // The call lets go of the old transaction before handing it to the layer, so invite_client
        // does not name it in the meantime.
        call->invite_client = nullptr;
        sua_transaction_to_layer(transaction);
        call->invite_client = retry;
        if (dialog != nullptr) {
            // The answer to the new INVITE builds the dialog anew.
            sua_call_forget_dialog(call, dialog);
            sua_list_unlink(&call->dialogs, dialog);
            sua_dialog_free(dialog);
            dialog = nullptr;
        }
    } else if (dialog == nullptr ||
               sipc_list_insert_at(&dialog->client_transactions, retry, 0) < 0) {
        sua_transaction_to_layer(retry);
    }
    sua_call_watch_periodic(call);
    sipc_transaction_set_user_data(retry,
                                   sua_transaction_owner_new(call, dialog, nullptr, nullptr));
    // The draft gives up the message before it is queued, so it has one owner at a time; if
    // queueing fails it is destroyed here by hand.
    sipc_message_record* request = copy.message;
    copy.message = nullptr;
    if (sua_transaction_queue_message(retry, request) != 0) sipc_message_destroy(request);
    sua_update_ids();
    sua_wakeup();
    return 0;
}
