// MESSAGE and OPTIONS outside any call: requests built and sent in a lone non-INVITE
// client transaction, and answers to requests received outside calls.
#include "sipua/sua_message_api.h"

#include <cstring>

#include "sipcore/context.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_response.h"
#include "sipua/sua_services.h"
#include "sua_internal.h"

namespace {

// Builds and sends MESSAGE and OPTIONS requests that belong to no call, and answers received ones
// by transaction id. The public functions check their arguments and hand over to shared helpers:
// requests go out through postLone, answers through makeAnswer and postAnswer. An answer can be
// made first, filled in and then posted, or left null so that posting builds the default one. Once
// a request is posted the caller must not touch it again, whether or not sending worked.
constexpr const char* kTraceSource = "sua_message";

bool missing(const char* text) {
    return text == nullptr || text[0] == '\0';
}

// Turns an empty route into null, so the request builder sees a single form of "no route".
const char* routeOrNone(const char* route) {
    return missing(route) ? nullptr : route;
}

// A lone request sent in a new non-INVITE client transaction of the layer's list: the
// transaction id, or a negative status (the request is then freed).
int postLone(sipc_message_record* request) {
    sipc_transaction_record* transaction = nullptr;
    const int made = sua_transaction_create(&transaction, SIPC_KIND_NICT, sua.sipc, request);
    if (made != 0) {
        sipc_message_destroy(request);
        return made;
    }
    sua_transaction_to_layer(transaction);
    // The owner names no call, dialog or subscription, because nothing but the layer's list holds
    // this transaction.
    sipc_transaction_set_user_data(transaction,
                                   sua_transaction_owner_new(nullptr, nullptr, nullptr, nullptr));
    const int queued = sua_transaction_queue_message(transaction, request);
    if (queued != 0) {
        sipc_message_destroy(request);
        return queued;
    }
    // The worker may be waiting; waking it after the message is queued lets it send at once.
    sua_wakeup();
    return transaction->transactionid;
}

int makeAnswer(int tid, int status, sipc_message_record** answer) {
    *answer = nullptr;
    // Only final answers are made here: 180 gives -2, while 200 to 699 pass.
    if (tid < 1 || status < 200 || status > 699) return -2;
    sipc_transaction_record* transaction = nullptr;
    if (sua_transaction_find(tid, &transaction) != 0) {
        SIPC_TRACE(2, "sua: No call here?\n");
        return -6;
    }
    // 300 lies inside the accepted range but has no default answer, so the result is -1 and
    // *answer stays null.
    if (status == 300) return -1;
    return _sua_build_response_default(answer, nullptr, status, transaction->request);
}

// Sends an answer on a transaction still open for one. The results -6 and -3 have already freed
// the answer, so the caller must not free it again.
int postAnswer(int tid, int status, sipc_message_record* answer, const char* notFound) {
    // A provisional status needs an answer made beforehand: 180 with a null answer gives -2, 180
    // with one passes, and 100 is refused either way.
    if (tid < 1 || status < 101 || status > 699 || (answer == nullptr && status < 200)) return -2;
    sipc_transaction_record* transaction = nullptr;
    if (sua_transaction_find(tid, &transaction) != 0) {
        SIPC_TRACE(2, "%s", notFound);
        sipc_message_destroy(answer);
        return -6;
    }
    // A final answer has already gone out in these states, and a transaction takes only one.
    if (transaction->state == NIST_COMPLETED || transaction->state == NIST_TERMINATED) {
        SIPC_TRACE(2, "sua: transaction already answered\n");
        sipc_message_destroy(answer);
        return -3;
    }
    if (answer == nullptr) {
        if (status == 300) return -1;
        const int built =
            _sua_build_response_default(&answer, nullptr, status, transaction->request);
        if (built != 0) return built;
    }
    return sua_transaction_answer_now(transaction, answer);
}

}  // namespace

int sua_message_make_request(sipc_message_record** request, const char* method, const char* to,
                             const char* from, const char* route) {
    *request = nullptr;
    if (missing(method) || missing(to) || missing(from)) return -2;
    // Sent from the first interface's listening socket: a request needs one to leave.
    return sua_build_out_of_dialog_request(request, method, to, "UDP", from, routeOrNone(route),
                                           nullptr, sua_listen_socket(0));
}

int sua_message_post_request(sipc_message_record* request) {
    if (request == nullptr) return -2;
    const int posted = postLone(request);
    // The caller learns only success or failure: a transaction id such as 12 becomes 0, a negative
    // status passes through.
    return posted < 0 ? posted : 0;
}

int sua_message_make_answer(int tid, int status, sipc_message_record** answer) {
    return makeAnswer(tid, status, answer);
}

int sua_message_post_answer(int tid, int status, sipc_message_record* answer) {
    return postAnswer(tid, status, answer, "sua: No MESSAGE transaction found\n");
}

int sua_options_make_request(sipc_message_record** request, const char* to, const char* from,
                             const char* route, const char* domain, int socket) {
    *request = nullptr;
    if (missing(to) || missing(from)) return -2;
    return sua_build_out_of_dialog_request(request, "OPTIONS", to, "UDP", from, routeOrNone(route),
                                           domain, socket);
}

int sua_options_post_request(sipc_message_record* request) {
    if (request == nullptr) return -2;
    // Unlike the MESSAGE call, this hands the new transaction id back, so a caller can match the
    // answer to its request.
    return postLone(request);
}

int sua_options_make_answer(int tid, int status, sipc_message_record** answer) {
    return makeAnswer(tid, status, answer);
}

int sua_options_post_answer(int tid, int status, sipc_message_record* answer) {
    return postAnswer(tid, status, answer, "sua: No OPTIONS transaction found\n");
}
