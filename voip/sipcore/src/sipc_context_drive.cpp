// Driving a context: running the queued events, queueing the timer events that fell due,
// and the delay to the next timer.
#include <iterator>
#include <mutex>
#include <vector>

#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/event.h"
#include "sipcore/port_fifo.h"
#include "sipcore/retx.h"
#include "sipcore/trace.h"
#include "sipcore/transaction_timers.h"
#include "tx_schedule.h"
#include "tx_shared.h"
#include "tx_timer_slots.h"

namespace {

constexpr const char* kTraceSource = "sipc_context";
constexpr int32_t kOneYearSeconds = 31536000;

using sipc_detail::kindList;
using sipc_detail::listMutex;

using sipc_detail::inState;
using sipc_detail::TimerSlot;
using sipc_detail::timersOf;

// An INVITE client transaction with queued events gets no timer event and makes the
// worker come back at once: its events are run first.
bool pendingInvite(int kind, sipc_transaction_record& tr) {
    if (kind != SIPC_KIND_ICT || port_fifo_count(tr.event_fifo) <= 0) return false;
    SIPC_TRACE(4, "1 Pending event already in transaction !\n");
    return true;
}

// Runs every queued event of one transaction, including those its own events queue.
void drain(sipc_transaction_record* tr) {
    while (auto* event = static_cast<sipc_event_record*>(port_fifo_pop_nowait(tr->event_fifo)))
        sipc_transaction_run_event(tr, event);
}

// The runner without the schedule: a snapshot of the whole list, walked in order.
int runEventsByWalk(sipc_context* context, int kind) {
    sipc_transaction_record** snapshot = nullptr;
    int count = 0;
    {
        std::lock_guard<std::mutex> hold(listMutex(kind));
        const sipc_list_head* list = kindList(context, kind);
        count = list->count;
        if (count == 0) return 0;
        snapshot = static_cast<sipc_transaction_record**>(
            sipc_mem_alloc(sizeof(sipc_transaction_record*) * static_cast<std::size_t>(count)));
        if (snapshot == nullptr) return -4;
        int pos = 0;
        for (const sipc_list_node* node = list->first; node != nullptr; node = node->next)
            snapshot[pos++] = static_cast<sipc_transaction_record*>(node->element);
    }
    // No list mutex while actions run: their handlers may add or unlink transactions.
    for (int i = 0; i < count; ++i) drain(snapshot[i]);
    sipc_mem_release(snapshot);
    return 0;
}

// Only the transactions with queued events are visited, in list order; those listed when
// the run began are served, as a walk of a snapshot would serve them.
int runEvents(sipc_context* context, int kind) {
    if (context == nullptr) return -2;
    bool scheduled = false;
    {
        std::lock_guard<std::mutex> hold(listMutex(kind));
        const sipc_list_head* list = kindList(context, kind);
        if (list->count == 0) return 0;
        scheduled = sipc_detail::scheduleRunBegin(context->schedule, kind, list);
    }
    // Memory short: the walk takes its own snapshot.
    if (!scheduled) return runEventsByWalk(context, kind);
    while (sipc_transaction_record* tr = sipc_detail::scheduleRunNext(context->schedule, kind))
        drain(tr);
    sipc_detail::scheduleRunEnd(context->schedule, kind);
    return 0;
}

// Queues the event of the first timer of the transaction that counts in its state and is
// due; at most one per transaction and scan.
void fireFirstDue(int kind, sipc_transaction_record& tr, const sipc_timeval& now) {
    for (const TimerSlot& slot : timersOf(kind)) {
        const sipc_timeval* due = slot.due(tr);
        if (!inState(slot, tr) || !sipc_timeval_armed(*due) || !sipc_timeval_before(*due, now))
            continue;
        sipc_event_record* event = sipc_event_new_timer(slot.event, tr.transactionid);
        if (event == nullptr) return;
        if (port_fifo_push(tr.event_fifo, event) != 0) {
            SIPC_TRACE(1, "timer event %d refused by the fifo of transaction %i: released\n",
                       slot.event, tr.transactionid);
            sipc_event_destroy(event);
            return;
        }
        sipc_detail::scheduleQueued(&tr);
        return;
    }
}

void fireTimers(sipc_context* context, int kind) {
    if (context == nullptr) return;
    sipc_timeval now{};
    sipc_clock_now(&now);
    std::lock_guard<std::mutex> hold(listMutex(kind));
    const sipc_list_head* list = kindList(context, kind);
    std::vector<sipc_transaction_record*> due;
    std::vector<sipc_transaction_record*> queued;
    if (sipc_detail::scheduleDue(context->schedule, kind, list, now, &due,
                                 kind == SIPC_KIND_ICT ? &queued : nullptr)) {
        for (sipc_transaction_record* tr : queued) pendingInvite(kind, *tr);
        for (sipc_transaction_record* tr : due) {
            if (kind == SIPC_KIND_ICT && port_fifo_count(tr->event_fifo) > 0) continue;
            fireFirstDue(kind, *tr, now);
        }
        return;
    }
    for (const sipc_list_node* node = list->first; node != nullptr; node = node->next) {
        auto& tr = *static_cast<sipc_transaction_record*>(node->element);
        if (pendingInvite(kind, tr)) continue;
        fireFirstDue(kind, tr, now);
    }
}

// Folds the armed due times of one list into *earliest; false when the worker must not
// wait at all (an INVITE client transaction has queued events).
bool earliestOfList(sipc_context* context, int kind, sipc_timeval* earliest) {
    std::lock_guard<std::mutex> hold(listMutex(kind));
    const sipc_list_head* list = kindList(context, kind);
    bool pending = false;
    if (sipc_detail::scheduleEarliest(context->schedule, kind, list, earliest,
                                      kind == SIPC_KIND_ICT ? &pending : nullptr)) {
        if (!pending) return true;
        SIPC_TRACE(4, "1 Pending event already in transaction !\n");
        return false;
    }
    for (const sipc_list_node* node = list->first; node != nullptr; node = node->next) {
        auto& tr = *static_cast<sipc_transaction_record*>(node->element);
        if (pendingInvite(kind, tr)) return false;
        sipc_detail::foldDueTimes(tr, earliest);
    }
    return true;
}

void earliestOfRetransmissions(sipc_context* context, sipc_timeval* earliest) {
    std::lock_guard<std::mutex> hold(sipc_detail::retxMutex());
    for (const sipc_list_node* node = context->retx_list.first; node != nullptr; node = node->next)
        sipc_timeval_min(earliest, &static_cast<sipc_retx_entry*>(node->element)->next_due);
}

}  // namespace

int sipc_run_ict_events(sipc_context* context) {
    return runEvents(context, SIPC_KIND_ICT);
}
int sipc_run_ist_events(sipc_context* context) {
    return runEvents(context, SIPC_KIND_IST);
}
int sipc_run_nict_events(sipc_context* context) {
    return runEvents(context, SIPC_KIND_NICT);
}
int sipc_run_nist_events(sipc_context* context) {
    return runEvents(context, SIPC_KIND_NIST);
}

void sipc_fire_ict_timers(sipc_context* context) {
    fireTimers(context, SIPC_KIND_ICT);
}
void sipc_fire_ist_timers(sipc_context* context) {
    fireTimers(context, SIPC_KIND_IST);
}
void sipc_fire_nict_timers(sipc_context* context) {
    fireTimers(context, SIPC_KIND_NICT);
}
void sipc_fire_nist_timers(sipc_context* context) {
    fireTimers(context, SIPC_KIND_NIST);
}

void sipc_next_timer_delay(sipc_context* context, int* seconds, int* microseconds) {
    *seconds = 0;
    *microseconds = 0;
    if (context == nullptr) return;
    sipc_timeval now{};
    sipc_clock_now(&now);
    sipc_timeval earliest{now.sec + kOneYearSeconds, now.usec};
    for (int kind : {SIPC_KIND_ICT, SIPC_KIND_IST, SIPC_KIND_NICT, SIPC_KIND_NIST}) {
        if (!earliestOfList(context, kind, &earliest) || sipc_timeval_before(earliest, now)) return;
    }
    earliestOfRetransmissions(context, &earliest);
    if (sipc_timeval_before(earliest, now)) return;
    int32_t sec = earliest.sec - now.sec;
    int32_t usec = earliest.usec - now.usec;
    if (usec < 0) {
        usec += 1000000;
        --sec;
    }
    if (sec < 0) return;
    *seconds = sec;
    *microseconds = usec;
}
