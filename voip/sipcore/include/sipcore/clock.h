// Time values of the SIP layers and the clock they are read from.
//
// A time is a (seconds, microseconds) pair of signed 32-bit integers; seconds -1 marks a
// timer that is not armed. Every due time of the transaction layer (timers A to K, the
// 2xx and ACK retransmissions) and every transaction's start and end time is read from
// one process-wide clock: the system's monotonic clock, so that a step of the time of
// day neither fires nor freezes a timer. Tests install a clock of their own with
// sipc_clock_set and move it by hand.
#pragma once

#include <cstdint>

struct sipc_timeval {
    int32_t sec;   // -1: not armed
    int32_t usec;  // 0 .. 999999
};

constexpr int32_t SIPC_TIMER_UNARMED = -1;

using sipc_clock_fn = void (*)(sipc_timeval* now);

// Installs the clock of the SIP layers; null restores the monotonic system clock.
void sipc_clock_set(sipc_clock_fn clock);
// The current time of the installed clock.
void sipc_clock_now(sipc_timeval* now);
// Whole seconds of the installed clock.
int32_t sipc_clock_seconds();

// Adds ms to the time, carrying into the seconds; from 1000000 ms on only ms / 1000
// whole seconds are added and the microseconds become 0.
void sipc_timeval_add_ms(sipc_timeval* time, int ms);
// Replaces result by candidate when the candidate is armed and strictly earlier.
void sipc_timeval_min(sipc_timeval* result, const sipc_timeval* candidate);
// True when a is strictly earlier than b.
bool sipc_timeval_before(const sipc_timeval& a, const sipc_timeval& b);
// Disarms a due time (seconds -1).
inline void sipc_timeval_disarm(sipc_timeval* time) {
    time->sec = SIPC_TIMER_UNARMED;
    time->usec = 0;
}
inline bool sipc_timeval_armed(const sipc_timeval& time) {
    return time.sec != SIPC_TIMER_UNARMED;
}
