// The calls touched since the release pass last looked at them.
#include "sua_call_watch.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "sipua/sua_records.h"

namespace {

struct Watch {
    std::unordered_set<const sua_call_rec*> touched;  // since the pass began last
    std::unordered_set<const sua_call_rec*> looking;  // what the running pass looks at
    // The listed calls by the order they were put at the head of the list.
    std::unordered_map<const sua_call_rec*, std::uint64_t> listed;
    std::uint64_t nextOrder = 1;
    // Touched or listed since the id pass last ran; another set than `touched`, as the
    // release pass and the id pass run at different moments.
    std::unordered_set<const sua_call_rec*> renumber;
    bool renumberUnsure = true;  // the next id pass walks every call
    // The calls that may have work for the periodic pass; once a call is there, it stays
    // until it is freed.
    std::unordered_set<const sua_call_rec*> periodic;
    bool periodicUnsure = true;  // the periodic pass walks every call
    std::int32_t lastFullSecond = 0;
    bool everything = true;  // the next pass looks at every call
    bool orderKnown = true;  // false once a listing could not be noted
};

Watch& watch() {
    static Watch w;
    return w;
}

void noteRenumber(Watch& w, const sua_call_rec* call) {
    if (w.renumberUnsure) return;
    try {
        w.renumber.insert(call);
    } catch (const std::exception&) {
        w.renumberUnsure = true;
    }
}

}  // namespace

void sua_call_touch(const sua_call_rec* call) {
    Watch& w = watch();
    if (call == nullptr) return;
    noteRenumber(w, call);
    if (w.everything) return;
    try {
        w.touched.insert(call);
    } catch (const std::exception&) {
        // Memory short: the next pass looks at every call instead.
        w.everything = true;
    }
}

void sua_call_watch_listed(const sua_call_rec* call) {
    Watch& w = watch();
    noteRenumber(w, call);
    try {
        w.listed[call] = w.nextOrder++;
    } catch (const std::exception&) {
        w.orderKnown = false;
    }
}

void sua_call_watch_forget(const sua_call_rec* call) {
    Watch& w = watch();
    w.touched.erase(call);
    w.looking.erase(call);
    w.listed.erase(call);
    w.renumber.erase(call);
    w.periodic.erase(call);
}

void sua_call_watch_periodic(const sua_call_rec* call) {
    Watch& w = watch();
    if (call == nullptr || w.periodicUnsure) return;
    try {
        w.periodic.insert(call);
    } catch (const std::exception&) {
        w.periodicUnsure = true;
    }
}

void sua_call_watch_periodic_dialog(const sua_dialog_rec* dialog) {
    if (dialog == nullptr) return;
    if (dialog->call == nullptr)
        watch().periodicUnsure = true;
    else
        sua_call_watch_periodic(dialog->call);
}

namespace {

// The calls of a set in list order, newest first, into *out. A call that is not listed
// makes it false, or with `skipUnlisted` is left out.
bool sortByListing(const Watch& w, const std::unordered_set<const sua_call_rec*>& calls,
                   bool skipUnlisted, std::vector<sua_call_rec*>* out) {
    try {
        std::vector<std::pair<std::uint64_t, sua_call_rec*>> ordered;
        ordered.reserve(calls.size());
        for (const sua_call_rec* call : calls) {
            const auto found = w.listed.find(call);
            if (found == w.listed.end()) {
                if (skipUnlisted) continue;
                return false;
            }
            ordered.emplace_back(found->second, const_cast<sua_call_rec*>(call));
        }
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        out->clear();
        for (const auto& [order, call] : ordered) out->push_back(call);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The calls of a set in list order, newest first; false when one is not listed, or a
// call at the head of the list is not (put there by other means than the layer's own).
bool inListOrder(const Watch& w, const sua_call_rec* head,
                 const std::unordered_set<const sua_call_rec*>& calls,
                 std::vector<sua_call_rec*>* out) {
    if (!w.orderKnown || (head != nullptr && w.listed.count(head) == 0)) return false;
    return sortByListing(w, calls, false, out);
}

}  // namespace

bool sua_call_watch_periodic_calls(const sua_call_rec* head, std::vector<sua_call_rec*>* calls) {
    const Watch& w = watch();
    return !w.periodicUnsure && inListOrder(w, head, w.periodic, calls);
}

bool sua_call_watch_order(const sua_call_rec* call, std::uint64_t* order) {
    const Watch& w = watch();
    if (!w.orderKnown) return false;
    const auto found = w.listed.find(call);
    if (found == w.listed.end()) return false;
    *order = found->second;
    return true;
}

bool sua_call_watch_wanted(std::vector<sua_call_rec*>* calls) {
    const Watch& w = watch();
    // The pass's calls that were released meanwhile are left out.
    return w.orderKnown && sortByListing(w, w.looking, true, calls);
}

bool sua_call_watch_listed_now(const sua_call_rec* call) {
    return watch().listed.count(call) != 0;
}

bool sua_call_watch_numbering(const sua_call_rec* head, std::vector<sua_call_rec*>* calls) {
    const Watch& w = watch();
    // A call put at the head of the list by other means than the layer's own is not
    // listed here, nor are the calls it may have brought; a touched call not listed is
    // no longer in the list or was never put there by the layer: the pass walks them all.
    return !w.renumberUnsure && inListOrder(w, head, w.renumber, calls);
}

void sua_call_watch_numbered() {
    Watch& w = watch();
    w.renumber.clear();
    w.renumberUnsure = false;
}

long sua_call_watch_listed_count() {
    const Watch& w = watch();
    return w.orderKnown ? static_cast<long>(w.listed.size()) : -1;
}

bool sua_call_watch_begin(std::int32_t now) {
    Watch& w = watch();
    const bool all = w.everything || now != w.lastFullSecond;
    w.looking.clear();
    std::swap(w.looking, w.touched);
    w.everything = false;
    if (all) {
        w.lastFullSecond = now;
        w.looking.clear();
    }
    return all;
}

bool sua_call_watch_wants(const sua_call_rec* call) {
    return watch().looking.count(call) != 0;
}

void sua_call_watch_end() {
    watch().looking.clear();
}

void sua_call_watch_reset() {
    Watch& w = watch();
    w.touched.clear();
    w.looking.clear();
    w.listed.clear();
    w.renumber.clear();
    w.renumberUnsure = true;
    // The layer starts or stops with no call: none has periodic work.
    w.periodic.clear();
    w.periodicUnsure = false;
    w.everything = true;
    w.orderKnown = true;
}
