// The layer's list of kept transactions and its index: node places, ids, and the second
// from which each may be done.
#include "sua_layer_list.h"

#include <algorithm>
#include <functional>
#include <new>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sipcore/alloc.h"
#include "sipcore/list.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"

namespace {

using Transaction = sipc_transaction_record;

// Mirrors the layer's linked list in three containers: a hash from transaction to its node and
// predecessor, a hash by id, and a set ordered by release second, so that unlinking, finding and
// releasing need no walk. The list is the truth and the index only a copy that can be dropped
// between calls. Lookups and release passes first compare the list's count and first node with
// those last seen, build the index again when they differ, and walk the list when building fails.
// Additions go to the head with rising sequence numbers, which lets a release pass restore list
// order.
struct Slot {
    sipc_list_node* node;
    sipc_list_node* previous;  // null for the first node
    std::int32_t check;        // the second from which it may be done
    std::uint64_t seq;         // grows toward the head of the list
};

using Check = std::tuple<std::int32_t, std::uint64_t, Transaction*>;

class LayerIndex {
  public:
    // Once the list insert has succeeded the result is 0, whatever happens to the index; a failed
    // insert gives -4 before the index is touched.
    int keep(Transaction* transaction) {
        sipc_list_head* list = &sua.transactions;
        // Asked before the insert, which changes the count and the first node and would make a
        // current index look stale.
        const bool follows = followsList();
        if (sipc_list_insert_at(list, transaction, 0) < 0) return -4;
        // The maps hold one entry per transaction and per id, so a duplicate cannot be filed.
        // Dropping the index leaves the decision to the next find or release pass, which tries to
        // build it from the list.
        if (!follows || slots_.count(transaction) != 0 ||
            by_tid_.count(transaction->transactionid) != 0) {
            forget();
            return 0;
        }
        try {
            const Slot slot{list->first, nullptr, sua_layer_release_second(transaction),
                            next_seq_++};
            slots_.emplace(transaction, slot);
            by_tid_.emplace(transaction->transactionid, transaction);
            checks_.emplace(slot.check, slot.seq, transaction);
            // The old head now has a node before it; its slot must say so, or a later unlink would
            // overwrite list->first instead of the new node's link.
            if (sipc_list_node* next = list->first->next; next != nullptr) {
                const auto following = slots_.find(static_cast<Transaction*>(next->element));
                if (following != slots_.end()) following->second.previous = list->first;
            }
        } catch (const std::exception&) {
            // An exception may have left only some of the containers filled, so all of them are
            // dropped.
            forget();
            return 0;
        }
        seen();
        return 0;
    }

    Transaction* find(int tid) {
        if (!ready()) return walkFind(tid);
        const auto found = by_tid_.find(tid);
        return found != by_tid_.end() ? found->second : nullptr;
    }

    void recheck(const Transaction* transaction) {
        // A list changed around the index needs no check here: the next release pass rebuilds it
        // and computes every second afresh.
        if (!usable_) return;
        const auto found = slots_.find(transaction);
        if (found == slots_.end()) return;
        Slot& slot = found->second;
        auto* kept = const_cast<Transaction*>(transaction);
        // The set finds an entry by its full key, so the old key must go before slot.check is
        // overwritten. Moving from second 132 to 105 erases the 132 entry and files one under 105.
        checks_.erase(Check{slot.check, slot.seq, kept});
        slot.check = sua_layer_release_second(transaction);
        try {
            checks_.emplace(slot.check, slot.seq, kept);
        } catch (const std::exception&) {
            forget();
        }
    }

    // Works in two steps: due entries are sorted into done and not done first, and only then is
    // anything unlinked or released. The callback must leave the index and the other collected
    // transactions in place, since unlink expects to find their slots.
    void releaseDone(std::int32_t now, bool (*done)(const Transaction*, std::int32_t),
                     void (*release)(Transaction*)) {
        if (!ready()) return walkRelease(now, done, release);
        std::vector<std::pair<std::uint64_t, Transaction*>> batch;
        try {
            std::vector<Check> notYet;
            while (!checks_.empty() && std::get<0>(*checks_.begin()) <= now) {
                const Check check = *checks_.begin();
                checks_.erase(checks_.begin());
                Transaction* transaction = std::get<2>(check);
                if (done(transaction, now)) {
                    batch.emplace_back(std::get<1>(check), transaction);
                } else {
                    // Not done although its second came: looked at again next second.
                    Slot& slot = slots_.at(transaction);
                    // With now at 100, a computed second of 98 is filed under 101, while one of
                    // 130 stays 130.
                    slot.check = std::max(sua_layer_release_second(transaction), now + 1);
                    notYet.emplace_back(slot.check, slot.seq, transaction);
                }
            }
            checks_.insert(notYet.begin(), notYet.end());
        } catch (const std::exception&) {
            // Nothing has been unlinked or released yet, so the walk can start over on the whole
            // list.
            forget();
            return walkRelease(now, done, release);
        }
        // Newest first, as the walk meets them.
        std::sort(batch.begin(), batch.end(), std::greater<>());
        for (const auto& [seq, transaction] : batch) {
            // Unlinking reads the transaction's id, so it comes before the release, which may free
            // the record.
            unlink(transaction);
            release(transaction);
        }
    }

    void forget() {
        // Swapping with an empty container also gives back the memory that clear() may keep.
        // next_seq_ is left alone, so numbers go on rising.
        decltype(slots_)().swap(slots_);
        decltype(by_tid_)().swap(by_tid_);
        decltype(checks_)().swap(checks_);
        usable_ = false;
        seen_count_ = -1;
        seen_first_ = nullptr;
    }

  private:
    void seen() {
        seen_count_ = sua.transactions.count;
        seen_first_ = sua.transactions.first;
    }

    // Whether the index is built and the list was not changed around it since.
    bool followsList() const {
        return usable_ && seen_count_ == sua.transactions.count &&
               seen_first_ == sua.transactions.first;
    }

    void unlink(Transaction* transaction) {
        sipc_list_head* list = &sua.transactions;
        const auto found = slots_.find(transaction);
        // A copy, because erasing the entry ends the life of the slot it refers to.
        const Slot slot = found->second;
        slots_.erase(found);
        if (const auto tid = by_tid_.find(transaction->transactionid);
            tid != by_tid_.end() && tid->second == transaction)
            by_tid_.erase(tid);
        // During a release pass the key has already been taken out, and this erase finds nothing.
        checks_.erase(Check{slot.check, slot.seq, transaction});
        // The stored predecessor spares a walk of the singly linked list. Removing B from A, B, C
        // links A to C and makes A the predecessor in C's slot.
        sipc_list_node* next = slot.node->next;
        (slot.previous != nullptr ? slot.previous->next : list->first) = next;
        if (next != nullptr) {
            const auto following = slots_.find(static_cast<Transaction*>(next->element));
            if (following != slots_.end()) following->second.previous = slot.previous;
        }
        // Only the list node is freed here; the transaction itself is left to the release
        // callback.
        sipc_mem_release(slot.node);
        --list->count;
        seen();
    }

    // Whether the index follows the list, building it again when the list was changed
    // around it; false when it cannot be built.
    bool ready() {
        if (followsList()) return true;
        const sipc_list_head* list = &sua.transactions;
        forget();
        try {
            // Numbers are handed out downward from the head: with three nodes and next_seq_ at 10,
            // they get 13, 12 and 11, and the next addition gets 14.
            std::uint64_t seq = next_seq_ + static_cast<std::uint64_t>(list->count);
            next_seq_ = seq + 1;
            sipc_list_node* previous = nullptr;
            for (sipc_list_node* node = list->first; node != nullptr; node = node->next) {
                auto* transaction = static_cast<Transaction*>(node->element);
                if (transaction == nullptr || slots_.count(transaction) != 0 ||
                    by_tid_.count(transaction->transactionid) != 0) {
                    forget();
                    return false;
                }
                const Slot slot{node, previous, sua_layer_release_second(transaction), seq--};
                slots_.emplace(transaction, slot);
                by_tid_.emplace(transaction->transactionid, transaction);
                checks_.emplace(slot.check, slot.seq, transaction);
                previous = node;
            }
        } catch (const std::exception&) {
            forget();
            return false;
        }
        usable_ = true;
        seen();
        return true;
    }

    static Transaction* walkFind(int tid) {
        for (const sipc_list_node* node = sua.transactions.first; node != nullptr;
             node = node->next) {
            auto* candidate = static_cast<Transaction*>(node->element);
            if (candidate != nullptr && candidate->transactionid == tid) return candidate;
        }
        return nullptr;
    }

    static void walkRelease(std::int32_t now, bool (*done)(const Transaction*, std::int32_t),
                            void (*release)(Transaction*)) {
        sipc_list_cursor cursor{};
        auto* transaction =
            static_cast<Transaction*>(sipc_list_cursor_first(&sua.transactions, &cursor));
        while (transaction != nullptr) {
            if (!done(transaction, now)) {
                transaction = static_cast<Transaction*>(sipc_list_cursor_next(&cursor));
                continue;
            }
            // The record goes before its node; the cursor still stands on that node, and removing
            // it yields the next element.
            release(transaction);
            transaction = static_cast<Transaction*>(sipc_list_cursor_remove(&cursor));
        }
    }

    std::unordered_map<const Transaction*, Slot> slots_;
    std::unordered_map<int, Transaction*> by_tid_;
    std::set<Check> checks_;
    std::uint64_t next_seq_ = 1;
    bool usable_ = false;
    int seen_count_ = -1;
    // Only compared, never followed, so it may point to a node that has since been freed.
    const sipc_list_node* seen_first_ = nullptr;
};

LayerIndex& layerIndex() {
    static LayerIndex index;
    return index;
}

}  // namespace

int sua_layer_keep(sipc_transaction_record* transaction) {
    return layerIndex().keep(transaction);
}

sipc_transaction_record* sua_layer_find(int tid) {
    return layerIndex().find(tid);
}

void sua_layer_recheck(const sipc_transaction_record* transaction) {
    if (transaction != nullptr) layerIndex().recheck(transaction);
}

void sua_layer_release_done(std::int32_t now,
                            bool (*done)(const sipc_transaction_record*, std::int32_t),
                            void (*release)(sipc_transaction_record*)) {
    layerIndex().releaseDone(now, done, release);
}

void sua_layer_forget() {
    layerIndex().forget();
}
