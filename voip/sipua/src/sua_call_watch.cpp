// The calls touched since the release pass last looked at them.
#include "sua_call_watch.h"

#include <exception>
#include <unordered_set>
#include <utility>

namespace {

struct Watch {
    std::unordered_set<const sua_call_rec*> touched;  // since the pass began last
    std::unordered_set<const sua_call_rec*> looking;  // what the running pass looks at
    std::int32_t lastFullSecond = 0;
    bool everything = true;  // the next pass looks at every call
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

void sua_call_watch_forget(const sua_call_rec* call) {
    Watch& w = watch();
    w.touched.erase(call);
    w.looking.erase(call);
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
    w.everything = true;
}
