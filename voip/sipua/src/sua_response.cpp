// Response builders: the default answer to a received request, the completion of an
// answer that establishes a dialog, and the answers of a received INVITE or SUBSCRIBE
// built on their server transactions.
#include "sipua/sua_response.h"

#include <strings.h>

#include <cstring>

#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/dialog.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/serializer.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipcore/via.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_services.h"
#include "sua_address.h"
#include "sua_internal.h"

namespace {

// Every answer starts as a copy of the request's identifying headers, and one that can set up a
// dialog then gains Record-Route and Contact. The INVITE and SUBSCRIBE paths both find the server
// transaction, build from the request it holds, set out_socket and pass the answer to
// sua_transaction_answer_now. The socket has to be set before the Contact is added, because the
// Contact is made from it. Until that hand-over the builder owns the answer and destroys it on an
// error; afterwards it must not be touched.
constexpr const char* kTraceSource = "sua_response";

bool methodIs(const sipc_message_record* request, const char* method) {
    return request->method != nullptr && std::strcmp(request->method, method) == 0;
}

// The phrases tied to a method are tried first, so they win over the general one: 481 to a NOTIFY
// gets its own text, 481 to a BYE goes to the library's table. The result is never null.
const char* reasonFor(int status, const sipc_message_record* request) {
    if (status == 481 && methodIs(request, "NOTIFY")) return "Subscription Does Not Exist";
    if (status == 202 && methodIs(request, "SUBSCRIBE")) return "Accepted subscription";
    if (const char* phrase = sipc_reason_phrase_for(status)) return phrase;
    return status == 101 ? "Dialog Establishement" : "Unknown code";
}

// The first failure stops the copying and leaves the entries already inserted in the target list,
// to go when the message is destroyed. Only a copy that never got into the list is destroyed here.
template <typename T, typename Copy, typename Destroy>
int copyList(const sipc_list_head* from, sipc_list_head* to, Copy copy, Destroy destroy) {
    for (int pos = 0; sipc_list_past_end(from, pos) == 0; ++pos) {
        T* made = nullptr;
        const int status = copy(static_cast<T*>(sipc_list_element_at(from, pos)), &made);
        if (status != 0) return status;
        if (sipc_list_insert_at(to, made, -1) < 0) {
            destroy(made);
            return -4;
        }
    }
    return 0;
}

int fillResponse(sipc_message_record* response, const sipc_dialog_record* dialog, int status,
                 const sipc_message_record* request) {
    char* version = sipc_str_duplicate("SIP/2.0");
    char* reason = sipc_str_duplicate(reasonFor(status, request));
    if (version == nullptr || reason == nullptr) {
        sipc_mem_release(version);
        sipc_mem_release(reason);
        return -4;
    }
    sipc_message_version_set(response, version);
    sipc_message_status_set(response, status);
    sipc_message_reason_set(response, reason);
    int result = 0;
    if (request->to != nullptr) {
        result = sipc_to_copy(request->to, &response->to);
        // A To that already has a tag is echoed with it. Otherwise the dialog's local tag is used,
        // so that repeated answers in one dialog agree, and without one a random tag is made. A
        // 100 without a dialog tag stays untagged, while a 180 or 486 gets a random one.
        if (result == 0 && sua_param(&response->to->params, "tag") == nullptr) {
            char* tag = nullptr;
            if (dialog != nullptr && dialog->local_tag != nullptr)
                tag = sipc_str_duplicate(dialog->local_tag);
            else if (status != 100)
                tag = sua_random_text();
            if (tag != nullptr)
                result =
                    sipc_param_list_append(&response->to->params, sipc_str_duplicate("tag"), tag);
        }
    }
    if (result == 0 && request->from != nullptr)
        result = sipc_name_addr_copy(request->from, &response->from);
    if (result == 0)
        result = copyList<sipc_via_record>(&request->via_list, &response->via_list, sipc_via_copy,
                                           sipc_via_destroy);
    if (result == 0 && request->call_id != nullptr)
        result = sipc_call_id_copy(request->call_id, &response->call_id);
    if (result == 0 && request->cseq != nullptr)
        result = sipc_cseq_copy(request->cseq, &response->cseq);
    if (result == 0 && methodIs(request, "SUBSCRIBE")) {
        const char* event = sua_header_value(request, "event");
        result = sipc_message_add_header(response, "Event", event != nullptr ? event : "presence");
    }
    if (result == 0) result = sipc_message_add_header(response, "User-Agent", sua.user_agent);
    response->line = request->line;
    return result;
}

// A provisional answer such as 180 does not lead to these states, so a 200 or 486 may still follow
// it; after a final answer another is refused.
bool answered(const sipc_transaction_record* transaction) {
    return transaction->state == IST_COMPLETED || transaction->state == IST_CONFIRMED ||
           transaction->state == IST_TERMINATED;
}

}  // namespace

// The output stays null unless the whole answer was built, so a caller never gets a partly filled
// message. On success the caller owns it. A null dialog is allowed and affects only the To tag.
int _sua_build_response_default(sipc_message_record** response, const sipc_dialog_record* dialog,
                                int status, const sipc_message_record* request) {
    *response = nullptr;
    if (request == nullptr) return -2;
    sipc_message_record* made = nullptr;
    int result = sipc_message_create(&made);
    if (result != 0) return result;
    result = fillResponse(made, dialog, status, request);
    if (result != 0) {
        sipc_message_destroy(made);
        return result;
    }
    *response = made;
    return 0;
}

// Needs a response whose Via list and out_socket are already set. After an error it may hold some
// of the Record-Route entries, so the caller has to destroy it, as both builders below do.
int complete_answer_that_establish_a_dialog(sipc_message_record* response,
                                            const sipc_message_record* request) {
    if (response == nullptr || request == nullptr) return -2;
    QLX_SIP_LOG(QLX_LOG_INFO, "response->out_socket:%d\n", response->out_socket);
    int result = copyList<sipc_name_addr>(&request->record_route_list, &response->record_route_list,
                                          sipc_name_addr_copy, sipc_name_addr_destroy);
    if (result != 0) return result;
    sipc_via_record* via = nullptr;
    if (sipc_message_via_at(response, 0, &via) < 0 || via == nullptr || via->protocol == nullptr)
        return -5;
    char contact[SUA_CONTACT_MAX];
    result = sua_contact_text(contact, sizeof contact,
                              request->to != nullptr ? request->to->url.user : nullptr,
                              response->out_socket, via->protocol);
    if (result != 0) return result;
    return sipc_message_add_contact(response, contact);
}

// With send zero the answer is handed back and belongs to the caller, and no dialog state changes.
// Otherwise it goes straight to the transaction and *answer stays null. Returns -6 when there is
// no INVITE to answer and -3 when it can no longer take this answer.
int sua_build_invite_answer(sua_call_rec* call, sua_dialog_rec* dialog, int status,
                            sipc_message_record** answer, int send) {
    if (answer != nullptr) *answer = nullptr;
    sipc_transaction_record* transaction = sua_find_last_server_invite(call, dialog);
    if (transaction == nullptr || transaction->request == nullptr) {
        SIPC_TRACE(2, "sua: cannot find transaction to answer\n");
        return -6;
    }
    // A 2xx needs a protocol dialog to confirm; without one, a 486 can still be given while the
    // transaction is open.
    if (status >= 200 && status <= 299 && dialog != nullptr && dialog->dialog == nullptr) {
        SIPC_TRACE(2, "sua: cannot answer this closed transaction\n");
        return -3;
    }
    if (answered(transaction)) {
        SIPC_TRACE(2, "sua: transaction already answered\n");
        return -3;
    }
    if (send == 0 && answer == nullptr) return -2;
    sipc_message_record* built = nullptr;
    int result = _sua_build_response_default(&built, dialog != nullptr ? dialog->dialog : nullptr,
                                             status, transaction->request);
    if (result == 0) {
        built->out_socket = transaction->send_socket;
        // Only these answers can set up a dialog: 180 and 200 get Record-Route and Contact, 100
        // and 486 do not.
        if (status >= 101 && status <= 299)
            result = complete_answer_that_establish_a_dialog(built, transaction->request);
    }
    if (result != 0) {
        SIPC_TRACE(2, "ERROR: Could not create response for invite\n");
        sipc_message_destroy(built);
        return result;
    }
    if (send == 0) {
        *answer = built;
        return 0;
    }
    // This has to come before the hand-over, because sua_transaction_answer_now destroys an answer
    // it cannot queue. The earlier test for a 2xx without a protocol dialog ensures that
    // dialog->dialog is not null here.
    if (status >= 200 && status <= 299 && dialog != nullptr) {
        sua_dialog_store_2xx(dialog, built);
        sipc_dialog_state_set(dialog->dialog, DIALOG_CONFIRMED);
    }
    return sua_transaction_answer_now(transaction, built);
}

namespace {

// Unlike an INVITE answer, this one uses the transaction's recv_socket and cannot be handed back
// unsent. With withDialog set, any status above 100 gets Record-Route and Contact, and a missing
// dialog record is created.
int answerSubscribe(sua_in_subscription* subscription, sua_dialog_rec* dialog, int status,
                    bool withDialog) {
    sipc_transaction_record* transaction = sua_in_subscription_last_subscribe(subscription, dialog);
    if (transaction == nullptr || transaction->request == nullptr) {
        SIPC_TRACE(2, "sua: cannot find transaction to answer\n");
        return -6;
    }
    sipc_message_record* answer = nullptr;
    int result = _sua_build_response_default(&answer, dialog != nullptr ? dialog->dialog : nullptr,
                                             status, transaction->request);
    if (result == 0) {
        answer->out_socket = transaction->recv_socket;
        if (withDialog && status > 100)
            result = complete_answer_that_establish_a_dialog(answer, transaction->request);
    }
    if (result != 0) {
        SIPC_TRACE(2, "ERROR: Could not create response for subscribe\n");
        sipc_message_destroy(answer);
        return result;
    }
    // The dialog is made from the finished answer, which holds the To tag, and before the
    // hand-over, after which the answer may be gone. Linking precedes sua_update_ids, since that
    // pass numbers only dialogs it can reach from the subscriptions.
    if (withDialog && dialog == nullptr) {
        sua_dialog_rec* made = nullptr;
        result = sua_dialog_new_as_callee(&made, transaction->request, answer);
        if (result != 0) {
            SIPC_TRACE(2, "sua: cannot create dialog!\n");
        } else {
            sua_dialog_link(subscription, made);
            sua_update_ids();
        }
    }
    // The SUBSCRIBE is answered even when no dialog could be made; the dialog error is then
    // returned in place of the queueing result.
    const int queued = sua_transaction_answer_now(transaction, answer);
    return result != 0 ? result : queued;
}

}  // namespace

int sua_insubscription_answer_dialog(sua_in_subscription* subscription, sua_dialog_rec* dialog,
                                     int status) {
    if (subscription == nullptr) return -2;
    return answerSubscribe(subscription, dialog, status, true);
}

int sua_insubscription_answer_final(sua_in_subscription* subscription, sua_dialog_rec* dialog,
                                    int status) {
    if (subscription == nullptr) return -2;
    return answerSubscribe(subscription, dialog, status, false);
}
