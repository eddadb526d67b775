// The calls touched since the release pass last looked at them.
#include "sua_call_watch.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

struct Watch {
    std::unordered_set<const sua_call_rec*> touched;  // since the pass began last
    std::unordered_set<const sua_call_rec*> looking;  // what the running pass looks at
    // The listed calls by the order they were put at the head of the list.
    std::unordered_map<const sua_call_rec*, std::uint64_t> listed;
    std::uint64_t nextOrder = 1;
    std::int32_t lastFullSecond = 0;
    bool everything = true;  // the next pass looks at every call
    bool orderKnown = true;  // false once a listing could not be noted
};

Watch& watch() {
    static Watch w;
    return w;
}

}  // namespace

void sua_call_touch(const sua_call_rec* call) {
    Watch& w = watch();
    if (call == nullptr || w.everything) return;
    try {
        w.touched.insert(call);
    } catch (const std::exception&) {
        // Memory short: the next pass looks at every call instead.
        w.everything = true;
    }
}

void sua_call_watch_listed(const sua_call_rec* call) {
    Watch& w = watch();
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
}

bool sua_call_watch_wanted(std::vector<sua_call_rec*>* calls) {
    Watch& w = watch();
    if (!w.orderKnown) return false;
    try {
        std::vector<std::pair<std::uint64_t, sua_call_rec*>> ordered;
        for (const sua_call_rec* call : w.looking) {
            const auto found = w.listed.find(call);
            if (found != w.listed.end())
                ordered.emplace_back(found->second, const_cast<sua_call_rec*>(call));
        }
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        calls->clear();
        for (const auto& [order, call] : ordered) calls->push_back(call);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool sua_call_watch_listed_now(const sua_call_rec* call) {
    return watch().listed.count(call) != 0;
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
    w.everything = true;
    w.orderKnown = true;
}
