// Event records, their queue towards the main thread and the fetch that drains it.
#include "sipua/sua_events.h"

#include <poll.h>

#include <cstdio>
#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/port.h"
#include "sipcore/port_fifo.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_invite_bound.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request_bound.h"
#include "sipua/sua_response.h"
#include "sipua/sua_services.h"
#include "sipua/sua_worker.h"
#include "sua_internal.h"

namespace {

// Builds event records from calls, subscriptions, registrations and bare transactions, and passes
// them through sua.event_fifo to whoever fetches them. Each event holds its own copies of the
// request, response and ACK, so it does not depend on the transaction it came from. Queueing gives
// the event away: the fifo holds it until a fetch hands it to the caller, who ends its life with
// the release function. The event pipe runs alongside the fifo so that a fetch can wait with a
// time limit. A new request that cannot be reported is answered with 503 instead.
constexpr const char* kTraceSource = "sua_events";

// A failed copy is only traced: the slot stays null and the event is still delivered without that
// message.
void copyInto(sipc_message_record** slot, const sipc_message_record* message, const char* failure) {
    if (message == nullptr) return;
    if (sipc_message_copy(message, slot) != 0) {
        *slot = nullptr;
        SIPC_TRACE(2, "%s", failure);
    }
}

// An event of either kind of subscription (the caller sets the id field of its kind).
template <typename Subscription>
sua_event* forSubscription(int type, Subscription* subscription, sua_dialog_rec* dialog,
                           sipc_transaction_record* transaction) {
    sua_event* event = nullptr;
    // The subscription is tested before anything is allocated, so the early return has no event to
    // free.
    if (subscription == nullptr || sua_event_new(&event, type) != 0) return nullptr;
    event->sub_status = subscription->sub_status;
    event->sub_reason = subscription->sub_reason;
    if (dialog != nullptr) event->did = dialog->id;
    if (transaction != nullptr) event->tid = transaction->transactionid;
    sua_event_copy_messages(event, transaction);
    return event;
}

// A server transaction still waiting for its final answer (the state moves on only after
// the callbacks that report the request).
bool awaitsAnswer(const sipc_transaction_record* transaction) {
    switch (transaction->state) {
        case IST_PRE_PROCEEDING:
        case IST_PROCEEDING:
        case NIST_PRE_TRYING:
        case NIST_TRYING:
        case NIST_PROCEEDING:
            return true;
        default:
            return false;
    }
}

// Does nothing when the transaction already has its final answer or is not a server one, so no
// second answer goes out.
void answerUnreported(sipc_transaction_record* transaction, const sua_dialog_rec* dialog) {
    if (transaction == nullptr || transaction->request == nullptr || !awaitsAnswer(transaction))
        return;
    sipc_message_record* refusal = nullptr;
    const sipc_dialog_record* protocol = dialog != nullptr ? dialog->dialog : nullptr;
    if (_sua_build_response_default(&refusal, protocol, 503, transaction->request) != 0) return;
    // Sixteen characters hold any 32-bit int: at most eleven with the sign, plus the terminating
    // zero.
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%d", SUA_BUSY_RETRY_AFTER);
    sipc_message_add_header(refusal, "Retry-After", seconds);
    sipc_message_add_content_length(refusal, "0");
    // A refused message has no other owner, so it is destroyed here.
    if (sua_transaction_queue_message(transaction, refusal) != 0) sipc_message_destroy(refusal);
    sua_wakeup();
}

}  // namespace

int sua_event_new(sua_event** event, int type) {
    *event = static_cast<sua_event*>(sipc_mem_alloc(sizeof(sua_event)));
    if (*event == nullptr) return -4;
    // Zeroing matters beyond tidiness: an id of 0 means "none" to the reporting code, and null
    // message slots are what the release expects for messages never copied.
    std::memset(*event, 0, sizeof(sua_event));
    (*event)->type = type;
    sipc_str_copy_n((*event)->textinfo, sua_event_text(type), SUA_EVENT_TEXT_SIZE - 1);
    return 0;
}

void sua_event_copy_messages(sua_event* event, const sipc_transaction_record* transaction) {
    if (event == nullptr || transaction == nullptr) return;
    copyInto(&event->request, transaction->request, "failed to clone request for event\n");
    copyInto(&event->response, transaction->last_response, "failed to clone response for event\n");
    copyInto(&event->ack, transaction->ack, "failed to clone ACK for event\n");
}

// Returns null without a call or without memory; the posting functions accept that null, so the
// result can be passed straight on.
sua_event* sua_event_for_call(int type, sua_call_rec* call, sua_dialog_rec* dialog,
                              sipc_transaction_record* transaction) {
    sua_event* event = nullptr;
    if (call == nullptr || sua_event_new(&event, type) != 0) return nullptr;
    event->cid = call->id;
    event->reference = call->reference;
    if (dialog != nullptr) event->did = dialog->id;
    if (transaction != nullptr) event->tid = transaction->transactionid;
    sua_event_copy_messages(event, transaction);
    return event;
}

sua_event* sua_event_for_out_subscription(int type, sua_out_subscription* subscription,
                                          sua_dialog_rec* dialog,
                                          sipc_transaction_record* transaction) {
    sua_event* event = forSubscription(type, subscription, dialog, transaction);
    // Outgoing subscriptions are told by sid and incoming ones by nid; the other field stays 0.
    if (event != nullptr) event->sid = subscription->id;
    return event;
}

sua_event* sua_event_for_in_subscription(int type, sua_in_subscription* subscription,
                                         sua_dialog_rec* dialog,
                                         sipc_transaction_record* transaction) {
    sua_event* event = forSubscription(type, subscription, dialog, transaction);
    if (event != nullptr) event->nid = subscription->id;
    return event;
}

sua_event* sua_event_for_registration(int type, sua_reg_rec* registration,
                                      sipc_transaction_record* transaction) {
    sua_event* event = nullptr;
    if (registration == nullptr || sua_event_new(&event, type) != 0) return nullptr;
    // The transaction id is not recorded here, so tid stays 0 in registration events.
    event->rid = registration->id;
    sua_event_copy_messages(event, transaction);
    return event;
}

// Sets no call or subscription id, which makes the event count as outside any call when it is
// reported as a request.
sua_event* sua_event_for_transaction(int type, sipc_transaction_record* transaction) {
    sua_event* event = nullptr;
    if (sua_event_new(&event, type) != 0) return nullptr;
    if (transaction != nullptr) event->tid = transaction->transactionid;
    sua_event_copy_messages(event, transaction);
    return event;
}

// Takes ownership whatever the result: after -1 the event is already released, so the caller must
// not touch it again.
int sua_event_queue(sua_event* event) {
    const int pushed = port_fifo_push(sua.event_fifo, event);
    if (pushed != 0) {
        // Nobody takes a refused event back: release it here so it cannot leak.
        SIPC_TRACE(1, "sua: event %d (tid=%i) dropped: the event queue refused it (%i)\n",
                   event->type, event->tid, pushed);
        sua_event_release(event);
    } else {
        port_cond_signal(sua.cond);
    }
    sua_wakeup_event();
    return pushed == 0 ? 0 : -1;
}

void sua_event_report_request(sua_event* event, sipc_transaction_record* transaction,
                              sua_dialog_rec* dialog) {
    // Only a request that belongs to no call or subscription is subject to the room check; one
    // inside a call or subscription is always offered to the queue.
    const bool outside = event != nullptr && event->cid == 0 && event->sid == 0 && event->nid == 0;
    if (event != nullptr && (!outside || sua_event_room_for_new_request())) {
        // When queueing fails the event has already been released, so this path goes on to the 503
        // without releasing it again.
        if (sua_event_queue(event) == 0) return;
    } else {
        sua_event_release(event);
    }
    SIPC_TRACE(2, "sua: request of transaction %i not handed on: answered 503\n",
               transaction != nullptr ? transaction->transactionid : 0);
    answerUnreported(transaction, dialog);
}

void sua_event_post(sua_event* event) {
    if (event != nullptr) sua_event_queue(event);
}

void sua_event_post_call(int type, sua_call_rec* call, sua_dialog_rec* dialog,
                         sipc_transaction_record* transaction) {
    sua_event_post(sua_event_for_call(type, call, dialog, transaction));
}

sua_event* sua_event_fetch(int seconds, int milliseconds) {
    // A waiting event is returned at once, leaving the pipe undrained and skipping the
    // retransmissions below.
    if (auto* event = static_cast<sua_event*>(port_fifo_pop_nowait(sua.event_fifo))) return event;
    sua_pipe_drain(sua.event_pipe);
    {
        // The inner scope drops the lock before the poll, so other threads are not held up for the
        // length of the wait.
        SuaLockScope lock;
        sua_retransmit_200ok();
    }
    if (seconds == 0 && milliseconds == 0) return nullptr;
    pollfd ready{sua_pipe_read_fd(sua.event_pipe), POLLIN, 0};
    // The two parts add up: 2 seconds and 500 milliseconds wait 2500 ms. A negative sum makes poll
    // wait without limit.
    const int waited = poll(&ready, 1, seconds * 1000 + milliseconds);
    // A timeout, a poll error and a layer that is no longer running all look the same to the
    // caller: null.
    if (waited <= 0 || sua_stop_state() != SUA_RUNNING) return nullptr;
    sua_pipe_drain(sua.event_pipe);
    // This can still be null after a wake-up, because the queueing code also wakes the pipe for an
    // event it dropped.
    return static_cast<sua_event*>(port_fifo_pop_nowait(sua.event_fifo));
}

// Waits on the fifo itself rather than on the pipe, with no time limit and without the 200 OK
// retransmissions of the timed fetch.
sua_event* sua_event_fetch_blocking() {
    sua_pipe_drain(sua.event_pipe);
    return static_cast<sua_event*>(port_fifo_pop_wait(sua.event_fifo));
}

void sua_event_release(sua_event* event) {
    if (event == nullptr) return;
    sipc_message_destroy(event->request);
    sipc_message_destroy(event->response);
    sipc_message_destroy(event->ack);
    sipc_mem_release(event);
}

// Lets an application wait for events in its own poll loop. The fetch functions drain the pipe, so
// the application should not read from it.
int sua_event_pipe_fd() {
    return sua_pipe_read_fd(sua.event_pipe);
}
