// Which transaction a received message belongs to, and where a response goes.
#include <cstring>

#include "machine_steps.h"
#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/default_port.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipcore/url.h"
#include "sipcore/via.h"

namespace {

// Decides whether a received message belongs to a given transaction, and works out where a
// response has to go. Responses are matched by the branch of the top Via and the CSeq method.
// Requests use the cookie rules when both branches carry the cookie, and otherwise a comparison
// header by header. The match functions give 0 for a match, -1 for another transaction, and -2 or
// -5 when the input cannot be compared. Sending a response first takes host and port from its top
// Via, then hands them to the sending step with the socket of the transaction.
constexpr const char* kTraceSource = "sipc_transaction";

// Returns the parameter and not its value, so that a branch without a value can be told from no
// branch at all. Request matching answers -1 to the first and -5 to the second when its own Via
// has a branch.
const sipc_param_record* viaParam(const sipc_via_record* via, const char* name) {
    sipc_param_record* param = nullptr;
    return sipc_param_list_find(&via->params, name, &param) == 0 ? param : nullptr;
}

const char* viaParamValue(const sipc_via_record* via, const char* name) {
    const sipc_param_record* param = viaParam(via, name);
    return param != nullptr ? param->value : nullptr;
}

// A prefix test, case-sensitive, that needs a non-null branch; the caller checks this first.
bool hasCookie(const char* branch) {
    return std::strncmp(branch, SIPC_BRANCH_COOKIE, std::strlen(SIPC_BRANCH_COOKIE)) == 0;
}

// The Via still belongs to the message, so it must not be destroyed or used after the message is
// gone.
const sipc_via_record* topVia(const sipc_message_record* message) {
    sipc_via_record* via = nullptr;
    return sipc_message_via_at(message, 0, &via) >= 0 ? via : nullptr;
}

// RFC 3261 17.2.3: same branch, same sent-by, and the same method (an ACK belongs to its
// INVITE).
bool cookieRulesMatch(const sipc_transaction_record* tr, const sipc_via_record* via,
                      const char* branch, const char* ownBranch, const char* method) {
    if (!sipc_str_same(branch, ownBranch)) return false;
    const sipc_via_record* own = tr->top_via;
    if (via->host == nullptr || own->host == nullptr || !sipc_str_same(via->host, own->host))
        return false;
    // A missing port stands for the default one, so a Via that omits the port matches one that
    // spells out the default. The comparison is on text, not on numbers.
    const char* port = via->port != nullptr ? via->port : SIPC_DEFAULT_PORT_TEXT;
    const char* ownPort = own->port != nullptr ? own->port : SIPC_DEFAULT_PORT_TEXT;
    if (!sipc_str_same(port, ownPort)) return false;
    const char* ownMethod = tr->cseq->method;
    // The pairing works one way: a transaction made by an INVITE accepts an ACK, but one made by
    // another method does not.
    return (sipc_str_same(ownMethod, "INVITE") && sipc_str_same(method, "ACK")) ||
           sipc_str_same(ownMethod, method);
}

// The tag of a name-address ("" for a tag without value), or null when it has none.
const char* tagOf(const sipc_name_addr* header) {
    const sipc_param_record* tag = sipc_name_addr_tag_param(header);
    if (tag == nullptr) return nullptr;
    return tag->value != nullptr ? tag->value : "";
}

// RFC 2543 matching, for peers that send no cookie branch.
bool olderRulesMatch(const sipc_transaction_record* tr, const sipc_message_record* request,
                     const sipc_via_record* via) {
    if (sipc_call_id_compare(tr->call_id, request->call_id) != 0) return false;
    // The To tag is added by the answering side, so an ACK can carry a tag that the stored INVITE
    // lacks. It is compared only when the stored To has one: stored without tag and ACK with "a"
    // passes, stored "b" and ACK with "a" fails.
    if (!sipc_str_same(request->cseq->method, "ACK")) {
        if (sipc_name_addr_same_tag(tr->to, request->to) != 0) return false;
    } else if (const char* ownTag = tagOf(tr->to)) {
        const char* tag = tagOf(request->to);
        if (tag == nullptr || !sipc_str_same(tag, ownTag)) return false;
    }
    if (sipc_name_addr_same_tag(tr->from, request->from) != 0) return false;
    if (sipc_cseq_match(tr->cseq, request->cseq) != 0) return false;
    return sipc_via_compare(tr->top_via, via) == 0;
}

// A port text as a number from 1 to 65535, else -1.
int portNumber(const char* text) {
    // The digit test refuses signs and leading spaces, which the conversion would accept. "5070"
    // gives 5070, while "0", "70000" and "-5" give -1.
    if (text == nullptr || *text < '0' || *text > '9') return -1;
    const int port = sipc_str_to_int(text);
    return port >= 1 && port <= 65535 ? port : -1;
}

}  // namespace

// Needs a client context, INVITE or not; a server transaction gives -2 before the response is
// looked at.
int sipc_transaction_matches_response(const sipc_transaction_record* transaction,
                                      const sipc_message_record* response) {
    if (transaction == nullptr ||
        (transaction->ict_context == nullptr && transaction->nict_context == nullptr) ||
        transaction->cseq == nullptr || transaction->cseq->method == nullptr ||
        response == nullptr || response->cseq == nullptr || response->cseq->method == nullptr)
        return -2;
    const sipc_via_record* via = topVia(response);
    if (via == nullptr) {
        SIPC_TRACE(2, "Remote UA is not compliant: missing a Via header!\n");
        return -5;
    }
    const sipc_param_record* own =
        transaction->top_via != nullptr ? viaParam(transaction->top_via, "branch") : nullptr;
    // This -5 comes from the transaction's own Via, not from the received response.
    if (own == nullptr) {
        SIPC_TRACE(1, "You created a transaction without any branch! THIS IS NOT ALLOWED\n");
        return -5;
    }
    const char* branch = viaParamValue(via, "branch");
    if (branch == nullptr || own->value == nullptr) {
        SIPC_TRACE(2, "Remote UA is not compliant: missing a branch parameter in  Via header!\n");
        return -5;
    }
    if (!sipc_str_same(branch, own->value)) return -1;
    // The branch alone is not enough: a CANCEL carries the branch of the INVITE it cancels, and
    // the CSeq method keeps their responses apart.
    return sipc_str_same(transaction->cseq->method, response->cseq->method) ? 0 : -1;
}

// The counterpart for server transactions: without an IST or NIST context the result is -2.
int sipc_transaction_matches_request(const sipc_transaction_record* transaction,
                                     const sipc_message_record* request) {
    if (transaction == nullptr ||
        (transaction->ist_context == nullptr && transaction->nist_context == nullptr) ||
        transaction->cseq == nullptr || transaction->cseq->method == nullptr ||
        transaction->top_via == nullptr || request == nullptr || request->cseq == nullptr ||
        request->cseq->method == nullptr)
        return -2;
    const sipc_via_record* via = topVia(request);
    if (via == nullptr) {
        SIPC_TRACE(2, "Remote UA is not compliant: missing a Via header!\n");
        return -5;
    }
    const sipc_param_record* branch = viaParam(via, "branch");
    const sipc_param_record* own = viaParam(transaction->top_via, "branch");
    // A branch on one side only gives -5. When both sides lack it, the older rules decide.
    if (own != nullptr) {
        if (branch == nullptr) return -5;
        // Keeps null values away from strlen and the cookie test, and settles branches of unequal
        // length at once.
        if (branch->value == nullptr || own->value == nullptr ||
            std::strlen(branch->value) != std::strlen(own->value))
            return -1;
        // If either branch lacks the cookie, control falls to the older rules, even when the two
        // branches are equal.
        if (hasCookie(branch->value) && hasCookie(own->value))
            return cookieRulesMatch(transaction, via, branch->value, own->value,
                                    request->cseq->method)
                       ? 0
                       : -1;
    } else if (branch != nullptr) {
        return -5;
    }
    return olderRulesMatch(transaction, request, via) ? 0 : -1;
}

// The host is taken from maddr, then received, then the Via host; the port from rport, then the
// Via port, then the default. With host "pc", a received value, rport=40000 and port 5070, the
// result is the received value and 40000. On success the caller owns *host and releases it with
// sipc_mem_release.
int sipc_response_destination(const sipc_message_record* response, char** host, int* port) {
    if (host == nullptr || port == nullptr) return -2;
    *host = nullptr;
    *port = 0;
    if (response == nullptr) return -2;
    const sipc_via_record* via = topVia(response);
    if (via == nullptr) return -5;
    const char* name = viaParamValue(via, "maddr");
    if (name == nullptr) name = viaParamValue(via, "received");
    if (name == nullptr) name = via->host;
    // An rport without a value yields -1 and so falls through to the port of the Via.
    int number = portNumber(viaParamValue(via, "rport"));
    if (number < 0) number = portNumber(via->port);
    *port = number > 0 ? number : SIPC_DEFAULT_PORT;
    if (name == nullptr) return -5;
    *host = sipc_str_duplicate(name);
    if (*host == nullptr) {
        *port = 0;
        return -4;
    }
    return 0;
}

int sipc_transaction_send_response(sipc_transaction_record* transaction,
                                   sipc_message_record* response) {
    if (transaction == nullptr || response == nullptr) return -2;
    char* host = nullptr;
    int port = 0;
    const int found = sipc_response_destination(response, &host, &port);
    // A failed lookup leaves host null, so this return has nothing to release.
    if (found != 0) return found;
    const int sent = sipc_detail::sendThroughContext(transaction, response, host, port,
                                                     transaction->send_socket);
    // The host text is a copy owned here and is released whether or not the sending succeeded.
    sipc_mem_release(host);
    return sent;
}
