// Answers to a call's server transactions, with the session timer (RFC 4028) agreed on
// a 2xx to an INVITE or UPDATE.
#include <strings.h>

#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/dialog.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_records.h"
#include "sipua/sua_response.h"
#include "sipua/sua_services.h"
#include "sua_call_watch.h"
#include "sua_internal.h"

namespace {

// Builds and sends answers for a transaction id that belongs to a call. Making an answer only
// returns a message that the application may change; posting it adds the session timer where it
// applies, stores a 2xx to an INVITE and confirms the dialog, then hands the message to the
// transaction. Both steps look the transaction up anew, so it may have gone or been answered in
// between. Posting takes over the message and frees it when it refuses the request.
constexpr const char* kTraceSource = "sua_call_api";
constexpr int kShortestSessionInterval = 90;

bool methodIs(const sipc_message_record* request, const char* method) {
    return std::strcmp(request->method, method) == 0;
}

bool answered(const sipc_transaction_record* transaction) {
    const int state = transaction->state;
    return state == IST_COMPLETED || state == IST_CONFIRMED || state == IST_TERMINATED ||
           state == NIST_COMPLETED || state == NIST_TERMINATED;
}

// Whether any header of that name carries the word in its value.
bool headerContains(const sipc_message_record* message, const char* name, const char* word) {
    sipc_header_record* header = nullptr;
    for (int pos = sipc_message_find_header(message, name, 0, &header); pos >= 0;
         pos = sipc_message_find_header(message, name, pos + 1, &header)) {
        // A plain substring test, so "timer" is found in "100rel, timer"; the case of letters must
        // match.
        if (header != nullptr && header->value != nullptr &&
            std::strstr(header->value, word) != nullptr)
            return true;
    }
    return false;
}

bool allowsUpdate(const sipc_message_record* request) {
    for (int pos = 0; sipc_list_past_end(&request->allow_list, pos) == 0; ++pos) {
        auto* allow =
            static_cast<sipc_text_value*>(sipc_list_element_at(&request->allow_list, pos));
        if (allow != nullptr && allow->value != nullptr &&
            std::strstr(allow->value, "UPDATE") != nullptr)
            return true;
    }
    return false;
}

// The session timer of a 2xx: the request's Session-Expires answered with this side as
// refresher unless the request named the peer.
void agreeSessionTimer(sua_dialog_rec* dialog, const sipc_message_record* request,
                       sipc_message_record* answer) {
    // The timer is used only if the answer itself announces support for it.
    if (!headerContains(answer, "supported", "timer")) return;
    const char* asked = sua_header_value(request, "session-expires");
    // x is the compact form of Session-Expires.
    if (asked == nullptr) asked = sua_header_value(request, "x");
    if (asked == nullptr) return;
    sipc_call_info_record* value = nullptr;
    if (sipc_call_info_create(&value) != 0) return;
    // The value has the shape of a token with parameters, which this parser splits:
    // 1800;refresher=uac gives the element 1800 and a refresher of uac.
    if (sipc_content_disposition_parse_text(value, asked) == 0 && value->element != nullptr) {
        const char* refresher = sua_param_value(&value->params, "refresher");
        if (refresher != nullptr) {
            // This side answers and so is the uas: 0 means it refreshes the session, 1 that the
            // peer does.
            dialog->refresher = strcasecmp(refresher, "uas") == 0 ? 0 : 1;
        } else {
            sipc_param_list_append(&value->params, sipc_str_duplicate("refresher"),
                                   sipc_str_duplicate("uas"));
            dialog->refresher = 0;
        }
        sua_call_watch_periodic_dialog(dialog);
        dialog->session_start = sua_now_seconds();
        const int interval = sipc_str_to_int(value->element);
        // Anything shorter is raised to the minimum: 60 becomes 90, while 1800 stays.
        dialog->session_interval =
            interval > kShortestSessionInterval ? interval : kShortestSessionInterval;
        char* text = nullptr;
        if (sipc_call_info_format(value, &text) == 0 && text != nullptr)
            sipc_message_add_top_header(answer, "Session-Expires", text);
        sipc_mem_release(text);
        // A peer that does not list UPDATE in Allow is refreshed with a new INVITE.
        dialog->refresh_by_invite = allowsUpdate(request) ? 0 : 1;
        // Require goes in only for a peer that supports the extension; another could not accept
        // the answer.
        if (headerContains(request, "supported", "timer"))
            sipc_message_add_header(answer, "Require", "timer");
    }
    sipc_call_info_destroy(value);
}

// The call, dialog and server transaction (with its request) of a transaction id; false
// with the trace when any is missing.
bool answerTarget(int tid, const char* missing, sua_call_rec** call, sua_dialog_rec** dialog,
                  sipc_transaction_record** transaction) {
    // The lookup can succeed with a null dialog, so that is checked too, as are the request and
    // method that the callers read unchecked.
    if (tid != 0 && sua_call_transaction_find(tid, call, dialog, transaction) == 0 &&
        *dialog != nullptr && (*transaction)->request != nullptr &&
        (*transaction)->request->method != nullptr)
        return true;
    SIPC_TRACE(2, "%s", missing);
    return false;
}

}  // namespace

int sua_call_make_answer(int tid, int status, sipc_message_record** answer) {
    *answer = nullptr;
    if (tid < 0 || status < 101 || status > 699) return -2;
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    sipc_transaction_record* transaction = nullptr;
    if (!answerTarget(tid, "sua: No call here?\n", &call, &dialog, &transaction)) return -6;
    const sipc_message_record* request = transaction->request;
    if (methodIs(request, "INVITE"))
        return sua_build_invite_answer(call, dialog, status, answer, 0);
    sipc_message_record* built = nullptr;
    int result = _sua_build_response_default(&built, dialog->dialog, status, request);
    if (result == 0) {
        // The answer has to leave by the socket on which the request came in.
        built->out_socket = transaction->recv_socket;
        // Provisional answers above 100 count here as well as 2xx, since both can set up a dialog.
        if (status <= 299) result = complete_answer_that_establish_a_dialog(built, request);
    }
    if (result != 0) {
        SIPC_TRACE(2, "ERROR: Could not create response for %s\n", request->method);
        sipc_message_destroy(built);
        return result;
    }
    *answer = built;
    return 0;
}

int sua_call_post_answer(int tid, int status, sipc_message_record* answer) {
    if (tid < 0 || status < 101 || status > 699) {
        sipc_message_destroy(answer);
        return -2;
    }
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    sipc_transaction_record* transaction = nullptr;
    if (!answerTarget(tid, "sua: No call here or no transaction for call\n", &call, &dialog,
                      &transaction)) {
        sipc_message_destroy(answer);
        return -6;
    }
    const sipc_message_record* request = transaction->request;
    const bool invite = methodIs(request, "INVITE");
    const bool success = status >= 200 && status <= 299;
    // A 2xx to an INVITE has to be built beforehand; for other INVITE answers the message may be
    // left out and is then built below.
    if (answer == nullptr && invite && success) {
        SIPC_TRACE(2, "sua: Wrong parameter?\n");
        return -2;
    }
    // Checked before the dialog is touched, so a second answer cannot alter the timer or the
    // stored 2xx.
    if (answered(transaction)) {
        SIPC_TRACE(2, "sua: transaction already answered\n");
        sipc_message_destroy(answer);
        return -3;
    }
    if (answer == nullptr)
        return invite ? sua_build_invite_answer(call, dialog, status, nullptr, 1) : -2;
    // Must come before the 2xx is stored, or the stored copies would lack the timer headers.
    if (success && (invite || methodIs(request, "UPDATE")))
        agreeSessionTimer(dialog, request, answer);
    if (invite && success) {
        // Stored as it goes out: the copies sent until the ACK comes are the same.
        sua_dialog_store_2xx(dialog, answer);
        sipc_dialog_state_set(dialog->dialog, DIALOG_CONFIRMED);
    }
    sua_transaction_answer_now(transaction, answer);
    sua_update_ids();
    return 0;
}
