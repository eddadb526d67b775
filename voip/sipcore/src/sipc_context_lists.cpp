// The transaction lists of a context: adding, removing, finding the transaction of an
// event and making a new one for it.
#include <cstring>
#include <mutex>

#include "sipcore/context.h"
#include "sipcore/event.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/trace.h"
#include "tx_lookup.h"
#include "tx_schedule.h"
#include "tx_shared.h"

namespace {

// Keeps a context's four transaction lists, one per kind, in step with a lookup index and a timer
// schedule, and finds or creates the transaction an event belongs to. Routing picks the kind from
// the event's message, locks that kind's mutex, asks the index, walks the list if the index cannot
// answer, and queues the event on the match. Adding and removing update list, index and schedule
// under the same mutex. Creating a transaction is a separate step for the caller and does not
// queue the event.
constexpr const char* kTraceSource = "sipc_context";

using sipc_detail::kindList;
using sipc_detail::listMutex;

int addTo(sipc_context* context, sipc_transaction_record* transaction, int kind) {
    if (context == nullptr || transaction == nullptr) return -2;
    std::lock_guard<std::mutex> hold(listMutex(kind));
    sipc_list_head* list = kindList(context, kind);
    // Zero means the index appended the transaction itself and a negative result is an error. A
    // positive one means it did not handle the list, so the plain append at the end is done below.
    int appended = sipc_detail::lookupAppend(context->lookup, kind, list, transaction);
    if (appended > 0) appended = sipc_list_insert_at(list, transaction, -1) < 0 ? -4 : 0;
    // Told only after the append succeeded and under the same lock, so a failed add leaves nothing
    // behind in the schedule.
    if (appended == 0) sipc_detail::scheduleListed(context->schedule, kind, list, transaction);
    return appended;
}

int removeFrom(sipc_context* context, sipc_transaction_record* transaction, int kind) {
    if (context == nullptr || transaction == nullptr) return -2;
    std::lock_guard<std::mutex> hold(listMutex(kind));
    sipc_list_head* list = kindList(context, kind);
    // Zero means already unlinked and a negative result is passed on as an error; only a positive
    // one goes on to the walk below.
    const int removed = sipc_detail::lookupRemove(context->lookup, kind, list, transaction);
    if (removed == 0) sipc_detail::scheduleUnlisted(context->schedule, kind, list, transaction);
    if (removed <= 0) return removed;
    // Walks the nodes once: a lookup by position restarts from the head every time.
    sipc_list_cursor cursor{};
    for (void* element = sipc_list_cursor_first(list, &cursor); element != nullptr;
         element = sipc_list_cursor_next(&cursor)) {
        // Compared by transactionid, not by pointer. The walk stops at the first match, so one
        // call removes at most one entry.
        if (static_cast<sipc_transaction_record*>(element)->transactionid ==
            transaction->transactionid) {
            sipc_list_cursor_remove(&cursor);
            sipc_detail::scheduleUnlisted(context->schedule, kind, list, transaction);
            return 0;
        }
    }
    return -1;
}

// ACK counts as INVITE because the ACK for a failed INVITE belongs to that INVITE's server
// transaction. The comparison is case-sensitive, as SIP method names are.
bool isInviteOrAck(const char* method) {
    return std::strcmp(method, "INVITE") == 0 || std::strcmp(method, "ACK") == 0;
}

// The list kind an event's message is looked up in (always by its CSeq method): a
// received response in the client list of its method, a received request in the server
// list, and the reverse for messages to send. -1 for events without a message.
int listKindFor(const sipc_event_record* event) {
    const sipc_message_record* message = event->sip;
    if (!sipc_event_has_message(event->type) || message == nullptr || message->cseq == nullptr ||
        message->cseq->method == nullptr)
        return -1;
    const bool received = sipc_event_is_incoming(event->type);
    const bool response = message->status != 0;
    // Responses test for INVITE alone, since an ACK is never answered.
    const bool invite = response ? std::strcmp(message->cseq->method, "INVITE") == 0
                                 : isInviteOrAck(message->cseq->method);
    // A received response and a request to send both belong to a client transaction.
    const bool client = received == response;
    // A received 200 with CSeq INVITE has both flags true and goes to ICT. A received ACK has them
    // different and goes to IST. A BYE to send has both false and goes to NICT.
    if (client) return invite ? SIPC_KIND_ICT : SIPC_KIND_NICT;
    return invite ? SIPC_KIND_IST : SIPC_KIND_NIST;
}

}  // namespace

int sipc_context_add_ict(sipc_context* c, sipc_transaction_record* t) {
    return addTo(c, t, SIPC_KIND_ICT);
}
int sipc_context_add_ist(sipc_context* c, sipc_transaction_record* t) {
    return addTo(c, t, SIPC_KIND_IST);
}
int sipc_context_add_nict(sipc_context* c, sipc_transaction_record* t) {
    return addTo(c, t, SIPC_KIND_NICT);
}
int sipc_context_add_nist(sipc_context* c, sipc_transaction_record* t) {
    return addTo(c, t, SIPC_KIND_NIST);
}
int sipc_context_remove_ict(sipc_context* c, sipc_transaction_record* t) {
    return removeFrom(c, t, SIPC_KIND_ICT);
}
int sipc_context_remove_ist(sipc_context* c, sipc_transaction_record* t) {
    return removeFrom(c, t, SIPC_KIND_IST);
}
int sipc_context_remove_nict(sipc_context* c, sipc_transaction_record* t) {
    return removeFrom(c, t, SIPC_KIND_NICT);
}
int sipc_context_remove_nist(sipc_context* c, sipc_transaction_record* t) {
    return removeFrom(c, t, SIPC_KIND_NIST);
}

int sipc_context_unlink_transaction(sipc_context* context, sipc_transaction_record* transaction) {
    // The kind is checked here because it selects the mutex and the list; a null context is left
    // to removeFrom.
    if (transaction == nullptr || transaction->kind < 0 || transaction->kind >= SIPC_TX_KINDS)
        return -2;
    return removeFrom(context, transaction, transaction->kind);
}

// Makes the transaction's matching keys point into the given request and Via instead of at headers
// of its own. Nothing is copied, so both must live as long as the transaction uses them;
// keys_shared records this. The index is rekeyed first, while the transaction still holds its old
// keys, and the list mutex keeps a concurrent search from seeing half-changed ones.
void sipc_detail::pointKeysAt(sipc_transaction_record* transaction,
                              const sipc_message_record* request, sipc_via_record* via) {
    const int kind = transaction->kind;
    std::lock_guard<std::mutex> hold(listMutex(kind));
    if (transaction->context != nullptr)
        sipc_detail::lookupRekey(transaction->context->lookup, kind,
                                 kindList(transaction->context, kind), transaction, via,
                                 request->call_id);
    transaction->top_via = via;
    transaction->call_id = request->call_id;
    transaction->from = request->from;
    transaction->to = request->to;
    transaction->cseq = request->cseq;
    transaction->keys_shared = true;
}

// Takes no lock, so the caller must hold the list's mutex while other threads can change it. The
// first match in list order wins.
sipc_transaction_record* sipc_transaction_find_in_list(const sipc_list_head* list,
                                                       const sipc_event_record* event) {
    for (const sipc_list_node* node = list->first; node != nullptr; node = node->next) {
        auto* tr = static_cast<sipc_transaction_record*>(node->element);
        bool matches;
        // Relies on the order of the enum: the request types must be contiguous, and so must the
        // response types below. Types outside both ranges are matched by transactionid, so such an
        // event must already carry the right id.
        if (event->type >= TXE_IN_INVITE && event->type <= TXE_IN_REQUEST)
            matches = sipc_transaction_matches_request(tr, event->sip) == 0;
        else if (event->type >= TXE_IN_1XX && event->type <= TXE_IN_FINAL)
            matches = sipc_transaction_matches_response(tr, event->sip) == 0;
        else
            matches = tr->transactionid == event->transactionid;
        if (matches) return tr;
    }
    return nullptr;
}

sipc_transaction_record* sipc_context_find_transaction(sipc_context* context,
                                                       sipc_event_record* event, int queue) {
    if (context == nullptr || event == nullptr) return nullptr;
    const int kind = listKindFor(event);
    // An event without a usable CSeq method has no list to search, so even one with a valid
    // transactionid is not found here.
    if (kind < 0) return nullptr;
    std::lock_guard<std::mutex> hold(listMutex(kind));
    sipc_list_head* list = kindList(context, kind);
    bool served = false;
    sipc_transaction_record* found =
        sipc_detail::lookupFind(context->lookup, kind, list, event, &served);
    // A null result with served set is a real miss and needs no walk; only an index that could not
    // answer falls back to the list.
    if (!served) found = sipc_transaction_find_in_list(list, event);
    // Queued before the list mutex goes, so the transaction cannot leave the list between
    // being found and receiving the event.
    if (found != nullptr && queue == 1) sipc_transaction_queue_event(found, event);
    return found;
}

int sipc_context_route_event(sipc_context* context, sipc_event_record* event) {
    // The result -1 means the event was not queued, either because nothing matched or because it
    // has no list kind.
    return sipc_context_find_transaction(context, event, 1) != nullptr ? 0 : -1;
}

sipc_transaction_record* sipc_context_create_transaction(sipc_context* context,
                                                         sipc_event_record* event) {
    if (event == nullptr || event->sip == nullptr) return nullptr;
    sipc_message_record* message = event->sip;
    if (message->status == 0) {
        if (message->cseq == nullptr || message->cseq->method == nullptr ||
            message->method == nullptr)
            return nullptr;
        // A request line saying INVITE with a CSeq saying BYE is refused, because lookup goes by
        // the CSeq method and would search the wrong list.
        if (std::strcmp(message->cseq->method, message->method) != 0) {
            SIPC_TRACE(2, "core module: Discard invalid message with method!=cseq!\n");
            return nullptr;
        }
        // An ACK opens no transaction of its own: it either belongs to an existing INVITE
        // transaction or stands alone after a 2xx.
        if (std::strcmp(message->method, "ACK") == 0) return nullptr;
    }
    bool server;
    if (event->type >= TXE_IN_INVITE && event->type <= TXE_IN_REQUEST) {
        server = true;
    } else if (event->type >= TXE_OUT_INVITE && event->type <= TXE_OUT_REQUEST) {
        server = false;
    } else {
        // Event types outside both request ranges, such as a received response, end here.
        SIPC_TRACE(2, "Cannot build a transction for this message!\n");
        return nullptr;
    }
    // Needed again because the check above is skipped for messages with a status.
    if (message->cseq == nullptr || message->cseq->method == nullptr) return nullptr;
    const bool invite = std::strcmp(message->cseq->method, "INVITE") == 0;
    // A received INVITE gives IST and one to send gives ICT; a received BYE gives NIST and one to
    // send gives NICT.
    const int kind = invite ? (server ? SIPC_KIND_IST : SIPC_KIND_ICT)
                            : (server ? SIPC_KIND_NIST : SIPC_KIND_NICT);
    sipc_transaction_record* created = nullptr;
    if (sipc_transaction_new(&created, kind, context, message) != 0) return nullptr;
    // Ties the event to its new transaction, so later comparisons by id can find it.
    event->transactionid = created->transactionid;
    return created;
}
