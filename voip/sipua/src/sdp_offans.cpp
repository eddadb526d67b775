// SDP getters: the SDP of a message, and the SDP the phone itself last sent in a call.
#include <strings.h>

#include <string>

#include "sipcore/body.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/sdp_message.h"
#include "sipcore/single_headers.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua_records.h"
#include "sipua/sua_sdp.h"

namespace {

// Resolves a transaction or dialog id to a transaction, picks the one message the phone itself
// sent in it, and returns the first body of that message that parses as SDP. Null stands for every
// failure on the way, from an unknown id to a body that does not parse. A non-null result is a
// newly created record, which the caller has to destroy.
constexpr const char* kTraceSource = "sdp_offans";

// Any multipart subtype passes, because the SDP may be one part among others; which part it is
// shows only when the parts are parsed.
bool carriesSdp(const sipc_content_type_record* type) {
    if (type == nullptr || type->type == nullptr || type->subtype == nullptr) return false;
    if (strcasecmp(type->type, "multipart") == 0) return true;
    return strcasecmp(type->type, "application") == 0 && strcasecmp(type->subtype, "sdp") == 0;
}

// The SDP of one body. A part of a multipart body ends where its delimiter's line end
// starts, so its last line comes without one: it is read with the line end restored.
sdp_message_record* parseBody(const char* data, std::size_t length) {
    sdp_message_record* sdp = nullptr;
    if (sdp_message_create(&sdp) != 0) return nullptr;
    int parsed = -1;
    // A part ending in "a=sendrecv" is copied and parsed two bytes longer; the message's own data
    // is const and stays as received.
    if (length > 0 && data[length - 1] != '\n') {
        std::string ended(data, length);
        ended += "\r\n";
        parsed = sdp_message_parse_buffer(sdp, ended.data(), ended.size());
    } else {
        parsed = sdp_message_parse_buffer(sdp, data, length);
    }
    if (parsed == 0) return sdp;
    sdp_message_destroy(sdp);
    return nullptr;
}

}  // namespace

sdp_message_record* sua_sdp_of_message(const sipc_message_record* message) {
    if (message == nullptr || !carriesSdp(message->content_type)) return nullptr;
    for (int pos = 0; sipc_list_past_end(&message->bodies, pos) == 0; ++pos) {
        auto* body = static_cast<sipc_body_record*>(sipc_list_element_at(&message->bodies, pos));
        if (body == nullptr || body->data == nullptr) continue;
        // A part that is not SDP fails to parse and the loop moves on, so the first part that
        // parses wins.
        if (sdp_message_record* sdp = parseBody(body->data, body->length)) return sdp;
    }
    return nullptr;
}

sdp_message_record* sua_local_sdp_of_transaction(const sipc_transaction_record* transaction) {
    if (transaction == nullptr) return nullptr;
    switch (transaction->kind) {
        case SIPC_KIND_IST:
        case SIPC_KIND_NIST:
            // The phone answered in these kinds, so its own SDP is in the response; a null
            // response gives null.
            return sua_sdp_of_message(transaction->last_response);
        case SIPC_KIND_ICT:
        case SIPC_KIND_NICT:
            return sua_sdp_of_message(transaction->request);
    }
    return nullptr;
}

sdp_message_record* sua_local_sdp_by_tid(int tid) {
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    sipc_transaction_record* transaction = nullptr;
    if (tid <= 0 || sua_call_transaction_find(tid, &call, &dialog, &transaction) != 0) {
        SIPC_TRACE(2, "sua: No call here?\n");
        return nullptr;
    }
    return sua_local_sdp_of_transaction(transaction);
}

sdp_message_record* sua_local_sdp_by_did(int did) {
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (did <= 0 || sua_call_dialog_lookup(did, &call, &dialog) != 0) {
        SIPC_TRACE(2, "sua: No call here?\n");
        return nullptr;
    }
    // A null transaction from the search is allowed here and gives null.
    return sua_local_sdp_of_transaction(sua_find_last_invite(call, dialog));
}
