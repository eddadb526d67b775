// The call manager's timer table: one-shot timers in 50 fixed slots, on the monotonic
// clock.
//
// Timers are created once with a callback and a parameter (ids 0 to 49, in the order of
// creation after qlx_timer_subsystem_init()), then launched, relaunched and cancelled any
// number of times; a launch expires once. The main loop bounds its wait with
// qlx_timerNextExpiry() and calls qlx_timerRun() once per pass, which calls the due
// timers' callbacks in expiry order. Expiry times are monotonic, so setting the time of
// day (NTP, the OLT's time) neither fires timers early nor holds them back. No lock and no
// allocation: every user runs on the main thread.
#pragma once

#include <stdint.h>
#include <sys/time.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

// A timer's callback; its result is ignored.
typedef int (*qlx_timer_callback)(int parameter);

// One slot of the table.
typedef struct qlx_timer_slot {
    uint8_t next;  // free list or running list; 0xFF: none
    uint8_t prev;  // running list; the slot's own index while not running
    int32_t parameter;
    int32_t expiry_sec;  // monotonic clock
    int32_t expiry_usec;
    qlx_timer_callback callback;  // none: the slot is free
} qlx_timer_slot;

#define QLX_TIMER_SLOTS 50

// Empties the table: every timer is gone.
void qlx_timer_subsystem_init(void);
// A new idle timer's id, or -1 when the table is full.
int qlx_timerCreate(qlx_timer_callback callback, int parameter);
// (Re)starts a timer to expire `milliseconds` from now; 0, or -1 for an id that names no
// created timer.
int qlx_timerLaunch(int id, unsigned int milliseconds);
// Stops a running timer; a timer that does not run is left alone.
void qlx_timerCancel(int id);
// Cancels the timer and frees its slot.
void qlx_timerDestory(int id);
// The earliest expiry of the running timers: 0 with *expiry set, -1 when none runs.
int qlx_timerNextExpiry(struct timeval* expiry);
// Calls the callbacks of the timers that are due.
void qlx_timerRun(void);
// The monotonic clock, in seconds and microseconds.
void qlx_timer_now(struct timeval* now);

#ifdef __cplusplus
}  // extern "C"

namespace callmgr {

// The table behind the functions above; tests make their own with their own clock.
class TimerTable {
  public:
    // Reads the monotonic clock.
    using Clock = timespec (*)();
    static constexpr uint8_t kNone = 0xFF;

    explicit TimerTable(Clock clock = nullptr);

    // Replaces the clock (null: the monotonic clock again); running timers keep their
    // expiry times. For tests that move time by hand.
    void setClock(Clock clock);

    void init();
    int create(qlx_timer_callback callback, int parameter);
    int launch(int id, unsigned int milliseconds);
    void cancel(int id);
    void destroy(int id);
    bool nextExpiry(timeval& expiry) const;
    void run();
    timeval now() const;

    const qlx_timer_slot& slot(int id) const { return slots_[id]; }
    int runningHead() const { return running_ == kNone ? -1 : running_; }

  private:
    bool validId(int id, const char* operation) const;
    bool earlier(int a, int b) const;

    Clock clock_;
    qlx_timer_slot slots_[QLX_TIMER_SLOTS];
    uint8_t free_ = kNone;
    uint8_t running_ = kNone;
};

// The process's table.
TimerTable& processTimers();

}  // namespace callmgr
#endif
