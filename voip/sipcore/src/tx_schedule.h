// The schedule a context keeps beside its transaction lists, so that a pass of the worker
// costs what is due rather than what is live: per list, the listed transactions ordered
// by their earliest armed timer, and the transactions with queued events in list order.
//
// The scans, the runners and the delay to the next timer ask the schedule instead of
// walking the lists, and give the results a walk gives: the same transactions in list
// order, the same timer events, the same delay. The schedule learns of every change
// through the core's own operations: appending and unlinking (the context's add and
// remove), queueing an event (the transaction's queue operation and the timer scans), and
// running one (which is where the machines move their state and timers; setting the state
// by hand counts too). When a list was changed around it (its count or first node differ
// from what the schedule saw last), the schedule is built again from the list; when it
// cannot be (memory short) the callers walk the list as before.
//
// Lock order: the schedule's own mutex is taken last. It may be taken while a list mutex
// is held, and a transaction FIFO's mutex may be taken while it is held; a FIFO mutex is
// never held while it is taken.
#pragma once

#include <cstdint>
#include <vector>

#include "sipcore/clock.h"
#include "sipcore/list.h"

struct sipc_context;
struct sipc_transaction_record;
struct sipc_tx_schedule;

namespace sipc_detail {

// A new schedule for the four lists of a context, or null when memory is short.
sipc_tx_schedule* scheduleCreate();
// Gives everything back; reads no transaction. Null is ignored.
void scheduleDestroy(sipc_tx_schedule* schedule);

// The list of `kind` (0..3) just gained the transaction at its end, or lost it; the
// caller holds the list's mutex.
void scheduleListed(sipc_tx_schedule* schedule, int kind, const sipc_list_head* list,
                    sipc_transaction_record* transaction);
void scheduleUnlisted(sipc_tx_schedule* schedule, int kind, const sipc_list_head* list,
                      const sipc_transaction_record* transaction);
// An event was pushed into the transaction's FIFO.
void scheduleQueued(sipc_transaction_record* transaction);
// The transaction (of `kind`, in `context`) may have changed its state or timers. The
// transaction is read only when it is still listed.
void scheduleChanged(sipc_context* context, int kind, sipc_transaction_record* transaction);

// Under the list's mutex: the listed transactions whose earliest timer is strictly before
// `now`, in list order, and (when `queued` is given) the listed ones with queued events.
// False when the schedule cannot serve and the caller must walk the list.
bool scheduleDue(sipc_tx_schedule* schedule, int kind, const sipc_list_head* list,
                 const sipc_timeval& now, std::vector<sipc_transaction_record*>* due,
                 std::vector<sipc_transaction_record*>* queued);
// Under the list's mutex: folds the earliest timer of the list into *earliest; *pending
// (when given) tells whether a listed transaction has queued events. False when the caller
// must walk.
bool scheduleEarliest(sipc_tx_schedule* schedule, int kind, const sipc_list_head* list,
                      sipc_timeval* earliest, bool* pending);

// Running the queued events of a list in list order, as a walk of a snapshot taken at the
// start would: begin (under the list's mutex; false when the caller must walk), then take
// transactions one by one (without the list's mutex) until null, then end.
bool scheduleRunBegin(sipc_tx_schedule* schedule, int kind, const sipc_list_head* list);
sipc_transaction_record* scheduleRunNext(sipc_tx_schedule* schedule, int kind);
void scheduleRunEnd(sipc_tx_schedule* schedule, int kind);

}  // namespace sipc_detail
