// Requests inside a call's dialog: built after the previous request of their kind has
// ended, sent in a new client transaction of the dialog; the transfer NOTIFY and REFER
// and INFO senders.
#include <cstring>

#include "sipcore/body.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_services.h"
#include "sua_header_texts.h"
#include "sua_internal.h"

namespace {

// Builds and sends requests inside an existing dialog. The build functions lead to
// sua_call_build_request(), which refuses while an earlier request of the same kind is still open;
// the caller then adds headers or a body and passes the message to sua_call_post_request(), which
// makes the same test again and consumes it. The senders for NOTIFY, REFER and INFO join both
// steps, and their qlx_ counterparts do so while holding the layer's lock.
constexpr const char* kTraceSource = "sua_call_api";

bool isInvite(const char* method) {
    return std::strcmp(method, "INVITE") == 0;
}

// Covers both directions, as the last INVITE may be ours (ICT) or the peer's (IST). A received
// INVITE ends only at IST_CONFIRMED, when its ACK has come, and not already with our final answer.
bool inviteEnded(const sipc_transaction_record* transaction) {
    const int state = transaction->state;
    return state == ICT_COMPLETED || state == ICT_TERMINATED || state == IST_CONFIRMED ||
           state == IST_TERMINATED;
}

// The same test for other methods, sent (NICT) or received (NIST). No ACK follows these, so the
// completed state is enough.
bool requestEnded(const sipc_transaction_record* transaction) {
    const int state = transaction->state;
    return state == NICT_COMPLETED || state == NICT_TERMINATED || state == NIST_COMPLETED ||
           state == NIST_TERMINATED;
}

// The previous transaction of the request's kind: the newest INVITE for an INVITE, else
// the newest of the same method (an UPDATE is tested as the non-INVITE request it is).
sipc_transaction_record* previousOfKind(sua_call_rec* call, sua_dialog_rec* dialog,
                                        const char* method) {
    return isInvite(method) ? sua_find_last_invite(call, dialog)
                            : sua_find_last_transaction(call, dialog, method);
}

// No earlier transaction counts as ended, so the first request of a kind is free to go.
bool previousEnded(const sipc_transaction_record* previous, const char* method) {
    return previous == nullptr ||
           (isInvite(method) ? inviteEnded(previous) : requestEnded(previous));
}

template <typename Send>
int underLock(Send send) {
    // The lock is held until send() has returned and its result is ready; the scope object
    // releases it on leaving.
    SuaLockScope lock;
    return send();
}

}  // namespace

// On success the caller owns *request and either posts it or destroys it; on failure it is null,
// which the senders below rely on. Errors are -2 for bad arguments, -3 while the previous request
// of this kind is open, and -6 when the dialog or a transaction to take the socket from is not
// found.
int sua_call_build_request(int did, const char* method, sipc_message_record** request) {
    *request = nullptr;
    if (did <= 0 || method == nullptr || method[0] == '\0') return -2;
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_call_dialog_lookup(did, &call, &dialog) != 0 || dialog->dialog == nullptr) {
        SIPC_TRACE(2, "sua: No call here?\n");
        return -6;
    }
    sipc_transaction_record* previous = previousOfKind(call, dialog, method);
    if (!previousEnded(previous, method)) return -3;
    // The socket the dialog's requests leave from: the previous one's, else its INVITE's.
    if (previous == nullptr) previous = sua_find_last_invite(call, dialog);
    // Even the first request of a kind needs some earlier transaction of the dialog, because the
    // socket is read from it below.
    if (previous == nullptr) {
        SIPC_TRACE(2, "sua: No transaction for call?\n");
        return -6;
    }
    sipc_message_record* built = nullptr;
    const int status = sua_build_dialog_request(&built, method, dialog->dialog, sua.transport,
                                                previous->send_socket);
    if (status != 0) return status;
    // An anonymous call answers its proxy's challenges with the line's user name.
    const sipc_transaction_record* invite = sua_find_last_client_invite(call, dialog);
    if (invite != nullptr && invite->request != nullptr)
        std::memcpy(built->auth_username, invite->request->auth_username,
                    sizeof built->auth_username);
    // Comes after the user name has been copied into the message, so that name is already in place
    // when the credentials are added.
    sua_add_authorization(built, nullptr);
    *request = built;
    return 0;
}

// An empty or null refer_to still gives a REFER, just without the header, so a caller can add its
// own.
int sua_call_build_refer(int did, const char* refer_to, sipc_message_record** request) {
    const int status = sua_call_build_request(did, "REFER", request);
    if (status == 0 && refer_to != nullptr && refer_to[0] != '\0')
        sipc_message_add_header(*request, "Refer-to", refer_to);
    return status;
}

int sua_call_build_options(int did, sipc_message_record** request) {
    return sua_call_build_request(did, "OPTIONS", request);
}

int sua_call_build_info(int did, sipc_message_record** request) {
    return sua_call_build_request(did, "INFO", request);
}

int sua_call_build_update(int did, sipc_message_record** request) {
    return sua_call_build_request(did, "UPDATE", request);
}

int sua_call_build_reinvite(int did, sipc_message_record** request) {
    return sua_call_build_request(did, "INVITE", request);
}

int sua_call_build_transfer_notify(int did, int kind, sipc_message_record** request) {
    const int status = sua_call_build_request(did, "NOTIFY", request);
    if (status != 0) return status;
    // The transfer's implicit subscription lasts as long as the transfer, so a pending
    // state names no expiry.
    static constexpr const char* kStates[] = {"", "pending", "active",
                                              "terminated;reason=completed"};
    // Kind 2 gives "active", for example; a kind outside 1 to 3 gives an empty value instead of
    // reading past the table.
    sipc_message_add_header(*request, "Subscription-State",
                            kind >= 1 && kind <= 3 ? kStates[kind] : kStates[0]);
    return 0;
}

// Takes the request over: each refusal below destroys it, so a caller must not free or reuse it,
// not even after an error.
int sua_call_post_request(int did, sipc_message_record* request) {
    if (request == nullptr) return -2;
    if (did <= 0 || request->method == nullptr) {
        sipc_message_destroy(request);
        return -2;
    }
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_call_dialog_lookup(did, &call, &dialog) != 0) {
        SIPC_TRACE(2, "sua: No call here?\n");
        sipc_message_destroy(request);
        return -6;
    }
    // Tested again although the builder did so, because another request of the same kind may have
    // been sent between building and posting.
    if (!previousEnded(previousOfKind(call, dialog, request->method), request->method)) {
        sipc_message_destroy(request);
        return -3;
    }
    const int sent = sua_dialog_send_request(call, dialog, request);
    sua_update_ids();
    return sent;
}

int sua_call_send_transfer_notify(int did, int kind, const char* sipfrag) {
    sipc_message_record* notify = nullptr;
    const int built = sua_call_build_transfer_notify(did, kind, &notify);
    if (built != 0 || notify == nullptr) return built;
    // A null sipfrag is sent as an empty body.
    const char* body = sipfrag != nullptr ? sipfrag : "";
    sua_texts::addAllowHeaders(notify);
    sipc_message_add_header(notify, "Event", "refer");
    sipc_message_add_content_type(notify, "message/sipfrag");
    sipc_message_add_body(notify, body, std::strlen(body));
    sua_call_post_request(did, notify);
    return built;
}

int sua_call_send_refer(int did, const char* refer_to) {
    sipc_message_record* refer = nullptr;
    sua_call_build_refer(did, refer_to, &refer);
    // The build result is judged by the pointer, which is null after a failure, so the different
    // build errors all come back as -1.
    if (refer == nullptr) return -1;
    sua_texts::addAllowHeaders(refer);
    return sua_call_post_request(did, refer);
}

int sua_call_send_info(int did, const char* content_type, const char* body) {
    sipc_message_record* info = nullptr;
    sua_call_build_request(did, "INFO", &info);
    if (info == nullptr) return -1;
    // A null body is sent as empty text; the length header is taken from the same text, so "abc"
    // gives 3 and null gives 0.
    const char* text = body != nullptr ? body : "";
    sipc_message_add_body(info, text, std::strlen(text));
    // An INFO without a content type goes out without that header.
    if (content_type != nullptr && content_type[0] != '\0')
        sipc_message_add_content_type(info, content_type);
    sipc_message_add_content_length_int(info, static_cast<int>(std::strlen(text)));
    sua_texts::addAllowHeaders(info);
    return sua_call_post_request(did, info);
}

// Entry point for callers that do not hold the lock; the lambda runs before this function returns,
// so capturing the arguments by reference is sound.
int qlx_sua_transfer_send_notify(int did, int kind, const char* sipfrag) {
    return underLock([&] { return sua_call_send_transfer_notify(did, kind, sipfrag); });
}

int qlx_sua_transfer_send_refer(int did, const char* refer_to) {
    return underLock([&] { return sua_call_send_refer(did, refer_to); });
}

int qlx_sua_call_send_info(int did, const char* content_type, const char* body) {
    return underLock([&] { return sua_call_send_info(did, content_type, body); });
}
