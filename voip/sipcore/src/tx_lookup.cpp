// The lookup beside a context's transaction lists: node positions by id, the last node,
// and the transactions by Via branch and by Call-ID number.
#include "tx_lookup.h"

#include <cstdint>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "hook_allocator.h"
#include "sipcore/alloc.h"
#include "sipcore/event.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/transaction.h"
#include "sipcore/url.h"
#include "sipcore/via.h"

namespace {

using sipc_detail::HookAllocator;

// Where a listed transaction sits, and the keys it is filed under (views into its own
// copies of its first Via and Call-ID, which live as long as it is listed).
struct Slot {
    sipc_transaction_record* transaction;
    sipc_list_node* node;
    sipc_list_node* previous;  // null for the first node
    std::string_view branch;   // empty: not filed by branch
    std::string_view call_id;  // empty: not filed by Call-ID
    std::uint64_t order = 0;   // set when filed
};

struct Filed {
    sipc_transaction_record* transaction;
    std::uint64_t order;  // grows along the list
};

using SlotMap = std::unordered_map<int, Slot, std::hash<int>, std::equal_to<>,
                                   HookAllocator<std::pair<const int, Slot>>>;
using KeyMap =
    std::unordered_multimap<std::string_view, Filed, std::hash<std::string_view>, std::equal_to<>,
                            HookAllocator<std::pair<const std::string_view, Filed>>>;

std::string_view branchOf(const sipc_via_record* via) {
    const char* branch = sipc_via_branch(via);
    return branch != nullptr ? branch : std::string_view();
}

std::string_view callIdOf(const sipc_call_id_record* call_id) {
    if (call_id == nullptr || call_id->local_part == nullptr) return {};
    return call_id->local_part;
}

void unfile(KeyMap& map, std::string_view key, const sipc_transaction_record* transaction) {
    if (key.empty()) return;
    auto [it, end] = map.equal_range(key);
    for (; it != end; ++it) {
        if (it->second.transaction == transaction) {
            map.erase(it);
            return;
        }
    }
}

// Whether the transaction takes the event, by the rule sipc_transaction_find_in_list uses.
bool takes(const sipc_transaction_record* transaction, const sipc_event_record* event) {
    if (event->type >= TXE_IN_INVITE && event->type <= TXE_IN_REQUEST)
        return sipc_transaction_matches_request(transaction, event->sip) == 0;
    if (event->type >= TXE_IN_1XX && event->type <= TXE_IN_FINAL)
        return sipc_transaction_matches_response(transaction, event->sip) == 0;
    return transaction->transactionid == event->transactionid;
}

class KindLookup {
  public:
    int append(sipc_list_head* list, sipc_transaction_record* transaction) {
        if (!ready(list)) return 1;
        if (slots_.count(transaction->transactionid) != 0) {
            // An id listed twice: only a walk keeps "the first listed" exact.
            forget();
            return 1;
        }
        auto* node = static_cast<sipc_list_node*>(sipc_mem_alloc(sizeof(sipc_list_node)));
        if (node == nullptr) return -4;
        const Slot slot{transaction, node, tail_, branchOf(transaction->top_via),
                        callIdOf(transaction->call_id)};
        if (!file(slot)) {
            sipc_mem_release(node);
            if (slots_.empty()) forget();
            return -4;
        }
        node->element = transaction;
        node->next = nullptr;
        (tail_ != nullptr ? tail_->next : list->first) = node;
        tail_ = node;
        ++list->count;
        seen(list);
        return 0;
    }

    int remove(sipc_list_head* list, const sipc_transaction_record* transaction) {
        if (!ready(list)) return 1;
        const auto found = slots_.find(transaction->transactionid);
        if (found == slots_.end()) return -1;
        const Slot slot = found->second;
        slots_.erase(found);
        unfile(by_branch_, slot.branch, slot.transaction);
        unfile(by_call_id_, slot.call_id, slot.transaction);
        sipc_list_node* next = slot.node->next;
        (slot.previous != nullptr ? slot.previous->next : list->first) = next;
        if (next == nullptr) {
            tail_ = slot.previous;
        } else {
            const auto following =
                slots_.find(static_cast<sipc_transaction_record*>(next->element)->transactionid);
            if (following != slots_.end()) following->second.previous = slot.previous;
        }
        sipc_mem_release(slot.node);
        --list->count;
        if (list->count == 0) forget();
        seen(list);
        return 0;
    }

    sipc_transaction_record* find(sipc_list_head* list, const sipc_event_record* event,
                                  bool* served) {
        *served = ready(list);
        if (!*served) return nullptr;
        const bool message = (event->type >= TXE_IN_INVITE && event->type <= TXE_IN_FINAL);
        if (!message) {
            const auto found = slots_.find(event->transactionid);
            return found != slots_.end() ? found->second.transaction : nullptr;
        }
        // The branch rules accept only a transaction with the same branch, the older
        // rules only one with the same Call-ID: the candidates are those filed under
        // either, judged in list order.
        sipc_via_record* via = nullptr;
        if (event->sip == nullptr || sipc_message_via_at(event->sip, 0, &via) < 0) via = nullptr;
        const Filed* best = nullptr;
        const auto judge = [&](const KeyMap& map, std::string_view key) {
            if (key.empty()) return;
            auto [it, end] = map.equal_range(key);
            for (; it != end; ++it) {
                if (best != nullptr && best->order <= it->second.order) continue;
                if (takes(it->second.transaction, event)) best = &it->second;
            }
        };
        judge(by_branch_, branchOf(via));
        judge(by_call_id_, event->sip != nullptr ? callIdOf(event->sip->call_id) : "");
        return best != nullptr ? best->transaction : nullptr;
    }

    // Files a listed transaction under new keys (views into the records its first Via and
    // Call-ID are about to be); its place in the list stays.
    void rekey(sipc_list_head* list, const sipc_transaction_record* transaction,
               std::string_view branch, std::string_view call_id) {
        if (!ready(list)) return;  // the walk, or the next build, reads the records anew
        const auto found = slots_.find(transaction->transactionid);
        if (found == slots_.end()) return;
        Slot& slot = found->second;
        unfile(by_branch_, slot.branch, slot.transaction);
        unfile(by_call_id_, slot.call_id, slot.transaction);
        slot.branch = branch;
        slot.call_id = call_id;
        const Filed filed{slot.transaction, slot.order};
        try {
            if (!branch.empty()) by_branch_.emplace(branch, filed);
            if (!call_id.empty()) by_call_id_.emplace(call_id, filed);
        } catch (const std::bad_alloc&) {
            forget();  // built again from the list by the next operation
        }
    }

    // Gives all memory back; the next operation builds the lookup from the list again.
    void forget() {
        SlotMap().swap(slots_);
        KeyMap().swap(by_branch_);
        KeyMap().swap(by_call_id_);
        tail_ = nullptr;
        next_order_ = 0;
        seen_count_ = -1;
        seen_first_ = nullptr;
    }

  private:
    // Files the slot under all its keys; false (and nothing filed) when memory is short.
    bool file(Slot slot) {
        slot.order = next_order_;
        const Filed filed{slot.transaction, next_order_};
        bool slotted = false;
        auto branch = by_branch_.end();
        try {
            slots_.emplace(slot.transaction->transactionid, slot);
            slotted = true;
            if (!slot.branch.empty()) branch = by_branch_.emplace(slot.branch, filed);
            if (!slot.call_id.empty()) by_call_id_.emplace(slot.call_id, filed);
        } catch (const std::bad_alloc&) {
            if (branch != by_branch_.end()) by_branch_.erase(branch);
            if (slotted) slots_.erase(slot.transaction->transactionid);
            return false;
        }
        ++next_order_;
        return true;
    }

    void seen(const sipc_list_head* list) {
        seen_count_ = list->count;
        seen_first_ = list->first;
    }

    // Whether the lookup follows the list, building it again when the list was changed
    // around it; false when it cannot be built (memory short, an id listed twice).
    bool ready(sipc_list_head* list) {
        if (seen_count_ == list->count && seen_first_ == list->first) return true;
        forget();
        sipc_list_node* previous = nullptr;
        for (sipc_list_node* node = list->first; node != nullptr; node = node->next) {
            auto* transaction = static_cast<sipc_transaction_record*>(node->element);
            if (transaction == nullptr || slots_.count(transaction->transactionid) != 0) {
                forget();
                return false;
            }
            if (!file(Slot{transaction, node, previous, branchOf(transaction->top_via),
                           callIdOf(transaction->call_id)})) {
                forget();
                return false;
            }
            previous = node;
        }
        tail_ = previous;
        seen_count_ = list->count;
        seen_first_ = list->first;
        return true;
    }

    SlotMap slots_;
    KeyMap by_branch_;
    KeyMap by_call_id_;
    sipc_list_node* tail_ = nullptr;
    std::uint64_t next_order_ = 0;
    int seen_count_ = 0;  // the list as last seen; -1 forces a new build
    sipc_list_node* seen_first_ = nullptr;
};

}  // namespace

struct sipc_tx_lookup {
    KindLookup kinds[4];
};

namespace sipc_detail {

sipc_tx_lookup* lookupCreate() {
    void* memory = sipc_mem_alloc(sizeof(sipc_tx_lookup));
    return memory != nullptr ? new (memory) sipc_tx_lookup{} : nullptr;
}

void lookupDestroy(sipc_tx_lookup* lookup) {
    if (lookup == nullptr) return;
    lookup->~sipc_tx_lookup();
    sipc_mem_release(lookup);
}

int lookupAppend(sipc_tx_lookup* lookup, int kind, sipc_list_head* list,
                 sipc_transaction_record* transaction) {
    return lookup != nullptr ? lookup->kinds[kind].append(list, transaction) : 1;
}

int lookupRemove(sipc_tx_lookup* lookup, int kind, sipc_list_head* list,
                 const sipc_transaction_record* transaction) {
    return lookup != nullptr ? lookup->kinds[kind].remove(list, transaction) : 1;
}

void lookupRekey(sipc_tx_lookup* lookup, int kind, sipc_list_head* list,
                 const sipc_transaction_record* transaction, const sipc_via_record* via,
                 const sipc_call_id_record* call_id) {
    if (lookup != nullptr)
        lookup->kinds[kind].rekey(list, transaction, branchOf(via), callIdOf(call_id));
}

sipc_transaction_record* lookupFind(sipc_tx_lookup* lookup, int kind, sipc_list_head* list,
                                    const sipc_event_record* event, bool* served) {
    *served = false;
    return lookup != nullptr ? lookup->kinds[kind].find(list, event, served) : nullptr;
}

}  // namespace sipc_detail
