// The call manager's timer table.
#include "callmgr/timer_table.h"

#include "phonecore/uglib.h"

namespace callmgr {
namespace {

// Keeps one-shot timers in a fixed array whose slots are linked by index into a free list and a
// running list sorted by expiry. create() takes a slot off the free list, launch() links it into
// the running list, and run() unlinks due timers from the head before calling them. A slot whose
// prev is its own index is idle, while the running head's prev is kNone; launch(), cancel() and
// destroy() rely on that difference. The C functions at the end forward to one process-wide table.
timespec monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

}  // namespace

TimerTable::TimerTable(Clock clock) : clock_(clock ? clock : monotonicNow) {
    init();
}

void TimerTable::setClock(Clock clock) {
    clock_ = clock ? clock : monotonicNow;
}

timeval TimerTable::now() const {
    const timespec reading = clock_();
    timeval now{};
    now.tv_sec = reading.tv_sec;
    now.tv_usec = reading.tv_nsec / 1000;
    return now;
}

// Chains the free list 0, 1, ... 49, kNone, which is why ids come out in ascending order. Ids
// handed out earlier no longer name a created timer.
void TimerTable::init() {
    for (int i = 0; i < QLX_TIMER_SLOTS; ++i) {
        slots_[i] = qlx_timer_slot{static_cast<uint8_t>(i + 1 < QLX_TIMER_SLOTS ? i + 1 : kNone),
                                   static_cast<uint8_t>(i),
                                   0,
                                   0,
                                   0,
                                   nullptr};
    }
    free_ = 0;
    running_ = kNone;
}

// Ids come from create(); one that could not index the table (the -1 of a full table, a
// stray number) is refused instead of touching memory outside it.
bool TimerTable::validId(int id, const char* operation) const {
    if (id >= 0 && id < QLX_TIMER_SLOTS) return true;
    QLX_SIP_LOG(QLX_LOG_WARNING, "%s: timer id %d out of range\n", operation, id);
    return false;
}

bool TimerTable::earlier(int a, int b) const {
    const qlx_timer_slot& x = slots_[a];
    const qlx_timer_slot& y = slots_[b];
    return x.expiry_sec < y.expiry_sec ||
           (x.expiry_sec == y.expiry_sec && x.expiry_usec < y.expiry_usec);
}

int TimerTable::create(qlx_timer_callback callback, int parameter) {
    if (!callback) return -1;  // a slot without callback is not created
    if (free_ == kNone) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "timer array full !!\n");
        return -1;
    }
    const uint8_t id = free_;
    qlx_timer_slot& slot = slots_[id];
    free_ = slot.next;
    slot.next = kNone;
    slot.prev = id;
    slot.callback = callback;
    slot.parameter = parameter;
    return id;
}

int TimerTable::launch(int id, unsigned int milliseconds) {
    if (!validId(id, "timerLaunch")) return -1;
    qlx_timer_slot& slot = slots_[id];
    if (!slot.callback) {
        QLX_SIP_LOG(QLX_LOG_INFO, "timer_handleID not have callback function\n");
        return -1;
    }
    // Unlink first: the links are overwritten below, which would leave the old neighbours pointing
    // at a slot that has moved.
    if (slot.prev != id) {
        QLX_SIP_LOG(QLX_LOG_INFO, "already have old launch timer\n");
        cancel(id);
    }

    const timespec reading = clock_();
    // Carries microseconds into seconds: 1500 ms launched at 10.700000 s gives micro 1200000, so
    // the expiry is 10 + 1 + 1 = 12 s and 200000 us. The sum stays below 2000000.
    const uint32_t micro =
        (milliseconds % 1000) * 1000 + static_cast<uint32_t>(reading.tv_nsec / 1000);
    slot.expiry_sec = static_cast<int32_t>(reading.tv_sec + milliseconds / 1000 + micro / 1000000);
    slot.expiry_usec = static_cast<int32_t>(micro % 1000000);
    slot.next = kNone;
    // Differs from the slot's own index, so this also marks the timer as running.
    slot.prev = kNone;

    if (running_ == kNone) {
        running_ = static_cast<uint8_t>(id);
        return 0;
    }
    if (earlier(id, running_)) {
        slot.next = running_;
        slots_[running_].prev = static_cast<uint8_t>(id);
        running_ = static_cast<uint8_t>(id);
        return 0;
    }
    // Stops at the last slot that expires before the new one, or at the head. A timer with the
    // same expiry as the head goes right behind it; among later equals the new one goes first.
    uint8_t at = running_;
    while (slots_[at].next != kNone && earlier(slots_[at].next, id)) at = slots_[at].next;
    slot.next = slots_[at].next;
    slot.prev = at;
    if (slot.next != kNone) slots_[slot.next].prev = static_cast<uint8_t>(id);
    slots_[at].next = static_cast<uint8_t>(id);
    return 0;
}

void TimerTable::cancel(int id) {
    if (!validId(id, "timerCancel")) return;
    if (running_ == kNone) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "timerCancel ,timer is empty\n");
        return;
    }
    qlx_timer_slot& slot = slots_[id];
    // Idle slots must not reach the unlinking below, since their prev is their own index and not a
    // neighbour.
    if (slot.prev == id) return;
    if (running_ == id) {
        running_ = slot.next;
        if (running_ != kNone) slots_[running_].prev = kNone;
    } else {
        slots_[slot.prev].next = slot.next;
        if (slot.next != kNone) slots_[slot.next].prev = slot.prev;
    }
    slot.next = kNone;
    slot.prev = static_cast<uint8_t>(id);
    slot.expiry_sec = 0;
}

void TimerTable::destroy(int id) {
    if (!validId(id, "timerDestory")) return;
    qlx_timer_slot& slot = slots_[id];
    // Also catches a second destroy of the same id, which would otherwise link the slot into the
    // free list twice.
    if (!slot.callback) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "timer not create\n");
        return;
    }
    if (slot.prev != id) cancel(id);
    slot.callback = nullptr;
    slot.parameter = 0;
    slot.expiry_sec = 0;
    slot.expiry_usec = 0;
    // Freed slots go to the front: after destroy(3), the next create() returns 3 again.
    slot.next = free_;
    free_ = static_cast<uint8_t>(id);
}

bool TimerTable::nextExpiry(timeval& expiry) const {
    if (running_ == kNone) return false;
    expiry.tv_sec = slots_[running_].expiry_sec;
    expiry.tv_usec = slots_[running_].expiry_usec;
    return true;
}

void TimerTable::run() {
    // Read once for the whole pass, so timers that expire after this moment wait for the next pass
    // however long the callbacks take.
    const timeval reading = now();
    while (running_ != kNone) {
        const qlx_timer_slot& head = slots_[running_];
        const bool due = head.expiry_sec < reading.tv_sec ||
                         (head.expiry_sec == reading.tv_sec && head.expiry_usec <= reading.tv_usec);
        if (!due) break;
        // Saved because cancel() moves running_ on to the next timer.
        const int id = running_;
        cancel(id);
        // The callback may launch, cancel or create timers, this one included.
        slots_[id].callback(slots_[id].parameter);
    }
}

TimerTable& processTimers() {
    static TimerTable table;
    return table;
}

}  // namespace callmgr

using callmgr::processTimers;

extern "C" void qlx_timer_subsystem_init(void) {
    QLX_SIP_LOG(QLX_LOG_INFO, "timer_subsystem_init\n");
    processTimers().init();
}

extern "C" int qlx_timerCreate(qlx_timer_callback callback, int parameter) {
    return processTimers().create(callback, parameter);
}

extern "C" int qlx_timerLaunch(int id, unsigned int milliseconds) {
    return processTimers().launch(id, milliseconds);
}

extern "C" void qlx_timerCancel(int id) {
    processTimers().cancel(id);
}

extern "C" void qlx_timerDestory(int id) {
    processTimers().destroy(id);
}

// With a null expiry it only tells whether a timer runs.
extern "C" int qlx_timerNextExpiry(struct timeval* expiry) {
    timeval next{};
    if (!processTimers().nextExpiry(next)) return -1;
    if (expiry) *expiry = next;
    return 0;
}

extern "C" void qlx_timerRun(void) {
    processTimers().run();
}

extern "C" void qlx_timer_now(struct timeval* now) {
    if (now) *now = processTimers().now();
}
