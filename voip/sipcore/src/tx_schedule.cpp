// The schedule beside a context's transaction lists: listed transactions by their earliest
// armed timer, and those with queued events in list order.
#include "tx_schedule.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>

#include "hook_allocator.h"
#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/port_fifo.h"
#include "sipcore/transaction.h"
#include "tx_timer_slots.h"

namespace {

using sipc_detail::HookAllocator;
using Transaction = sipc_transaction_record;

// A listed transaction's place in its list (orders grow along the list) and the earliest
// of its timers that count in its state, when one is armed.
struct Entry {
    std::uint64_t order;
    bool timed;
    sipc_timeval key;
};

// Timers ordered by due time, then by list order: transactions due at the same time come
// out as a walk of the list meets them.
struct TimerKey {
    // The stored due time has to equal the entry's key, because erasing looks the timer up by due
    // time and order.
    sipc_timeval due;
    std::uint64_t order;
    Transaction* transaction;
    // The transaction takes no part in the comparison. Orders are unique within a schedule, so due
    // time and order identify a timer, and a probe with a null transaction finds it. Two timers
    // due at 5 s 200 us with orders 7 and 3 come out as 3, then 7.
    friend bool operator<(const TimerKey& a, const TimerKey& b) {
        if (a.due.sec != b.due.sec) return a.due.sec < b.due.sec;
        if (a.due.usec != b.due.usec) return a.due.usec < b.due.usec;
        return a.order < b.order;
    }
};

using EntryMap =
    std::unordered_map<const Transaction*, Entry, std::hash<const Transaction*>, std::equal_to<>,
                       HookAllocator<std::pair<const Transaction* const, Entry>>>;
using OrderMap =
    std::unordered_map<const Transaction*, std::uint64_t, std::hash<const Transaction*>,
                       std::equal_to<>,
                       HookAllocator<std::pair<const Transaction* const, std::uint64_t>>>;
using TimerSet = std::set<TimerKey, std::less<>, HookAllocator<TimerKey>>;
using PendingMap = std::map<std::uint64_t, Transaction*, std::less<>,
                            HookAllocator<std::pair<const std::uint64_t, Transaction*>>>;

// The earliest armed timer of the transaction that counts in its state.
bool earliestTimer(Transaction& transaction, sipc_timeval* key) {
    // Starts from a value meaning no timer, which foldDueTimes replaces when an armed timer is due
    // sooner. Seconds still at INT32_MAX afterwards tell that none was found; the key is written
    // in either case, so callers must look at the result first.
    sipc_timeval earliest{INT32_MAX, 999999};
    sipc_detail::foldDueTimes(transaction, &earliest);
    *key = earliest;
    return earliest.sec != INT32_MAX;
}

// Follows one list through listed and unlisted, which expect to be called after the list itself
// has changed. It holds nothing until a scan (due, earliest or runBegin) builds it through ready;
// until then the notifications leave it empty. A false result from a scan means that the caller
// has to walk the list.
class KindSchedule {
  public:
    void listed(const sipc_list_head* list, Transaction* transaction) {
        // The list already contains the new node, so a schedule in step saw one fewer and, unless
        // the list was empty, the same first node. Anything else means a change went by unnoticed,
        // and the schedule is dropped rather than patched.
        const bool follows = usable_ && seen_count_ == list->count - 1 &&
                             (seen_count_ == 0 || seen_first_ == list->first);
        if (!follows || entries_.count(transaction) != 0) return stale();
        guarded([&] {
            Entry& entry =
                entries_.emplace(transaction, Entry{next_order_++, false, {}}).first->second;
            retime(transaction, entry);
            // Events queued before the transaction was listed produced no entry in queued, so they
            // are picked up here.
            if (port_fifo_count(transaction->event_fifo) > 0)
                pending_.emplace(entry.order, transaction);
        });
        // Harmless even if guarded has just dropped everything: usable_ is then false, and ready
        // builds anew whatever count is recorded.
        seen(list);
    }

    void unlisted(const sipc_list_head* list, const Transaction* transaction) {
        // The node is already gone from the list, so a schedule in step saw one more than the list
        // counts now.
        const auto found =
            usable_ && seen_count_ == list->count + 1 ? entries_.find(transaction) : entries_.end();
        if (found == entries_.end()) return stale();
        // Copied, because the entry is erased before its order is last used.
        const Entry entry = found->second;
        if (entry.timed) timers_.erase(TimerKey{entry.key, entry.order, nullptr});
        entries_.erase(found);
        // A run in progress still owes the transaction its turn, as a walk of the list
        // taken when the run began would give it.
        if (running_ && entry.order > cursor_ && entry.order <= bound_) {
            // The pending entry, if there is one, is left in place so that runNext can still hand
            // it out; the order is kept so that queued can add one later. With cursor_ 2 and
            // bound_ 5, order 4 is still owed its turn, while 2 has had it and 6 came too late for
            // this run.
            guarded([&] { unlinked_in_run_.emplace(transaction, entry.order); });
        } else {
            dropPending(entry.order, transaction);
        }
        seen(list);
        // During a run the release is put off to runEnd, since it would discard the turns still
        // owed.
        if (list->count == 0 && !running_) release();
    }

    void queued(Transaction* transaction) {
        if (!usable_) return;
        if (const auto found = entries_.find(transaction); found != entries_.end()) {
            // Queuing several events leaves a single pending entry, as emplace does nothing when
            // the order is already there. An event queued for a transaction whose turn has passed
            // lies at or behind cursor_ and waits for the next run.
            guarded([&] { pending_.emplace(found->second.order, transaction); });
        } else if (running_) {
            const auto unlinked = unlinked_in_run_.find(transaction);
            // An unlinked transaction can still be added only while its turn lies ahead.
            if (unlinked != unlinked_in_run_.end() && unlinked->second > cursor_)
                guarded([&] { pending_.emplace(unlinked->second, transaction); });
        }
    }

    // To be called after a change to the timers or the state. The old timer is removed by the key
    // saved in the entry, since the transaction itself may no longer hold that due time.
    void changed(Transaction* transaction) {
        if (!usable_) return;
        const auto found = entries_.find(transaction);
        if (found == entries_.end()) return;
        Entry& entry = found->second;
        if (entry.timed) timers_.erase(TimerKey{entry.key, entry.order, nullptr});
        entry.timed = false;
        guarded([&] { retime(transaction, entry); });
    }

    bool due(const sipc_list_head* list, const sipc_timeval& now, std::vector<Transaction*>* out,
             std::vector<Transaction*>* withEvents) {
        if (!ready(list)) return false;
        try {
            std::vector<std::pair<std::uint64_t, Transaction*>> found;
            for (const TimerKey& timer : timers_) {
                // The set is sorted by due time, so the first timer that is not before now ends
                // the scan.
                if (!sipc_timeval_before(timer.due, now)) break;
                found.emplace_back(timer.order, timer.transaction);
            }
            // Puts the transactions from due-time order back into list order, as a walk would
            // report them. Orders 5, 2 and 9 become 2, 5 and 9.
            std::sort(found.begin(), found.end());
            out->clear();
            for (const auto& [order, transaction] : found) out->push_back(transaction);
            if (withEvents != nullptr) {
                withEvents->clear();
                // Pending entries may outlast their events or, during a run, the listing itself.
                // Being listed is tested first, so the event queue is read only for a transaction
                // still in the list.
                for (const auto& [order, transaction] : pending_)
                    if (isListed(transaction, order) &&
                        port_fifo_count(transaction->event_fifo) > 0)
                        withEvents->push_back(transaction);
            }
        } catch (const std::bad_alloc&) {
            // The schedule itself is unchanged here, but the output vectors may be partly filled,
            // so the caller must not use them.
            return false;
        }
        return true;
    }

    bool earliest(const sipc_list_head* list, sipc_timeval* result, bool* withEvents) {
        if (!ready(list)) return false;
        if (withEvents != nullptr) {
            *withEvents = false;
            for (const auto& [order, transaction] : pending_) {
                if (isListed(transaction, order) && port_fifo_count(transaction->event_fifo) > 0) {
                    *withEvents = true;
                    break;
                }
            }
        }
        // The first element of the set is the earliest timer. With none armed the caller's result
        // stays as it was, so it has to be initialised beforehand.
        if (!timers_.empty()) sipc_timeval_min(result, &timers_.begin()->due);
        return true;
    }

    // Fixes the span of the run. If the last order given out is 3, bound_ is 3, and a transaction
    // listed during the run gets 4 and waits for the next one. Orders start at 1, so a cursor of 0
    // lies before them all.
    bool runBegin(const sipc_list_head* list) {
        if (!ready(list)) return false;
        running_ = true;
        bound_ = next_order_ - 1;
        cursor_ = 0;
        unlinked_in_run_.clear();
        return true;
    }

    // Hands out each pending transaction once, in list order. Searching from cursor_ anew at every
    // call, instead of keeping an iterator, lets the map change between calls.
    Transaction* runNext() {
        if (!running_) return nullptr;
        const auto next = pending_.upper_bound(cursor_);
        if (next == pending_.end() || next->first > bound_) return nullptr;
        cursor_ = next->first;
        Transaction* transaction = next->second;
        // Erased before the caller handles it, so events queued from now on make a new entry for
        // the next run. Null means the run is over or the schedule was dropped during it.
        pending_.erase(next);
        return transaction;
    }

    void runEnd() {
        running_ = false;
        // Turns that were never taken are withdrawn, so no pending entry for an unlinked
        // transaction outlives the run.
        for (const auto& [transaction, order] : unlinked_in_run_) dropPending(order, transaction);
        OrderMap().swap(unlinked_in_run_);
        // Does the release that unlisted put off when the list emptied during the run.
        if (seen_count_ == 0) release();
    }

  private:
    // The order is compared as well as the address, because a new transaction may be allocated
    // where an old one was; it would be listed under a different order.
    bool isListed(const Transaction* transaction, std::uint64_t order) const {
        const auto found = entries_.find(transaction);
        return found != entries_.end() && found->second.order == order;
    }

    void dropPending(std::uint64_t order, const Transaction* transaction) {
        // Erases only if the order still belongs to this transaction.
        const auto found = pending_.find(order);
        if (found != pending_.end() && found->second == transaction) pending_.erase(found);
    }

    // Files the entry under its earliest timer (none armed: not filed).
    void retime(Transaction* transaction, Entry& entry) {
        sipc_timeval key{};
        // With no timer armed the entry keeps timed false, so callers have to clear the flag
        // before they call.
        if (!earliestTimer(*transaction, &key)) return;
        timers_.insert(TimerKey{key, entry.order, transaction});
        entry.key = key;
        entry.timed = true;
    }

    // Runs a change that allocates; when memory is short the schedule gives up until the
    // next scan builds it again from the list (the callers walk meanwhile).
    template <class Change>
    void guarded(Change change) {
        try {
            change();
        } catch (const std::bad_alloc&) {
            stale();
        }
    }

    void seen(const sipc_list_head* list) {
        seen_count_ = list->count;
        seen_first_ = list->first;
    }

    void stale() { release(); }

    // Gives all memory back; the next scan builds the schedule again from the list.
    void release() {
        // Swapping with an empty container frees the memory at once, hash buckets included, which
        // clear() need not do.
        EntryMap().swap(entries_);
        TimerSet().swap(timers_);
        PendingMap().swap(pending_);
        OrderMap().swap(unlinked_in_run_);
        // Orders are not reset with the rest: next_order_ keeps growing across rebuilds, so an
        // order is never given out twice.
        usable_ = false;
        seen_count_ = -1;
        seen_first_ = nullptr;
        // Dropping the schedule also ends a run in progress; runNext then returns null until the
        // next runBegin.
        running_ = false;
    }

    // Whether the schedule follows the list, building it again when the list was changed
    // around it; false when it cannot be built (memory short, a transaction listed twice).
    bool ready(const sipc_list_head* list) {
        if (usable_ && seen_count_ == list->count && seen_first_ == list->first) return true;
        release();
        try {
            for (const sipc_list_node* node = list->first; node != nullptr; node = node->next) {
                auto* transaction = static_cast<Transaction*>(node->element);
                if (transaction == nullptr || entries_.count(transaction) != 0) {
                    release();
                    return false;
                }
                Entry& entry =
                    entries_.emplace(transaction, Entry{next_order_++, false, {}}).first->second;
                retime(transaction, entry);
                if (port_fifo_count(transaction->event_fifo) > 0)
                    pending_.emplace(entry.order, transaction);
            }
        } catch (const std::bad_alloc&) {
            release();
            return false;
        }
        // Set only after the whole list has been filed, so a half-built schedule is never taken
        // for a valid one.
        usable_ = true;
        seen(list);
        return true;
    }

    EntryMap entries_;
    TimerSet timers_;
    PendingMap pending_;
    OrderMap unlinked_in_run_;  // unlinked during a run before their turn came
    std::uint64_t next_order_ = 1;
    bool usable_ = false;
    int seen_count_ = -1;  // the list as last seen; -1 forces a new build
    const sipc_list_node* seen_first_ = nullptr;
    bool running_ = false;
    std::uint64_t bound_ = 0;   // the last order listed when the run began
    std::uint64_t cursor_ = 0;  // the order whose turn came last
};

}  // namespace

struct sipc_tx_schedule {
    // One mutex guards all kinds. It is not recursive, so no code called while it is held may
    // enter the schedule again.
    std::mutex mutex;
    KindSchedule kinds[SIPC_TX_KINDS];
};

namespace sipc_detail {

namespace {

bool validKind(int kind) {
    return kind >= 0 && kind < SIPC_TX_KINDS;
}

}  // namespace

sipc_tx_schedule* scheduleCreate() {
    void* memory = sipc_mem_alloc(sizeof(sipc_tx_schedule));
    // The memory comes from the allocation hooks and the object is constructed in place, so
    // scheduleDestroy has to run the destructor itself before releasing the memory.
    return memory != nullptr ? new (memory) sipc_tx_schedule{} : nullptr;
}

void scheduleDestroy(sipc_tx_schedule* schedule) {
    if (schedule == nullptr) return;
    schedule->~sipc_tx_schedule();
    sipc_mem_release(schedule);
}

void scheduleListed(sipc_tx_schedule* schedule, int kind, const sipc_list_head* list,
                    sipc_transaction_record* transaction) {
    // Without a schedule or with a kind outside the array the notification is dropped, while the
    // scans below answer false and leave the caller to walk.
    if (schedule == nullptr || !validKind(kind)) return;
    std::lock_guard<std::mutex> hold(schedule->mutex);
    schedule->kinds[kind].listed(list, transaction);
}

void scheduleUnlisted(sipc_tx_schedule* schedule, int kind, const sipc_list_head* list,
                      const sipc_transaction_record* transaction) {
    if (schedule == nullptr || !validKind(kind)) return;
    std::lock_guard<std::mutex> hold(schedule->mutex);
    schedule->kinds[kind].unlisted(list, transaction);
}

void scheduleQueued(sipc_transaction_record* transaction) {
    // The kind is read from the transaction here, whereas scheduleChanged is told it by its
    // caller.
    if (transaction == nullptr || transaction->context == nullptr ||
        transaction->context->schedule == nullptr || !validKind(transaction->kind))
        return;
    sipc_tx_schedule* schedule = transaction->context->schedule;
    std::lock_guard<std::mutex> hold(schedule->mutex);
    schedule->kinds[transaction->kind].queued(transaction);
}

void scheduleChanged(sipc_context* context, int kind, sipc_transaction_record* transaction) {
    if (context == nullptr || context->schedule == nullptr || !validKind(kind)) return;
    std::lock_guard<std::mutex> hold(context->schedule->mutex);
    context->schedule->kinds[kind].changed(transaction);
}

bool scheduleDue(sipc_tx_schedule* schedule, int kind, const sipc_list_head* list,
                 const sipc_timeval& now, std::vector<sipc_transaction_record*>* due,
                 std::vector<sipc_transaction_record*>* queued) {
    if (schedule == nullptr || !validKind(kind)) return false;
    std::lock_guard<std::mutex> hold(schedule->mutex);
    return schedule->kinds[kind].due(list, now, due, queued);
}

bool scheduleEarliest(sipc_tx_schedule* schedule, int kind, const sipc_list_head* list,
                      sipc_timeval* earliest, bool* pending) {
    if (schedule == nullptr || !validKind(kind)) return false;
    std::lock_guard<std::mutex> hold(schedule->mutex);
    return schedule->kinds[kind].earliest(list, earliest, pending);
}

bool scheduleRunBegin(sipc_tx_schedule* schedule, int kind, const sipc_list_head* list) {
    if (schedule == nullptr || !validKind(kind)) return false;
    std::lock_guard<std::mutex> hold(schedule->mutex);
    return schedule->kinds[kind].runBegin(list);
}

// The mutex is held for one step only. Between steps the caller can process the transaction, and
// the queuing, listing or unlinking this causes can take the mutex in turn.
sipc_transaction_record* scheduleRunNext(sipc_tx_schedule* schedule, int kind) {
    if (schedule == nullptr || !validKind(kind)) return nullptr;
    std::lock_guard<std::mutex> hold(schedule->mutex);
    return schedule->kinds[kind].runNext();
}

// Belongs after every successful scheduleRunBegin, even when the run stops early; otherwise
// running_ stays set and an emptied list keeps its memory.
void scheduleRunEnd(sipc_tx_schedule* schedule, int kind) {
    if (schedule == nullptr || !validKind(kind)) return;
    std::lock_guard<std::mutex> hold(schedule->mutex);
    schedule->kinds[kind].runEnd();
}

}  // namespace sipc_detail
