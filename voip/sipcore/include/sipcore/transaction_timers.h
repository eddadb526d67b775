// The per-transaction contexts of the four machines: their timers (RFC 3261 A to K) and,
// for the client machines, where the request goes.
//
// Timer values: T1 500 ms, T2 4 s, T4 5 s, and 64*T1 = 32 s for B, F, H and J. A timer
// has an interval in ms (-1: disarmed or not used) and a due time on the layer clock
// (seconds -1: not armed). On a reliable transport (TCP, TLS or SCTP in the first Via,
// letter case ignored) no retransmission timer runs (A, E, G) and the wait timers D, I,
// J and K are due at once.
//
// | timer | machine | start                         | later                           |
// | A     | ICT     | 500 ms, armed at creation     | doubled at each firing          |
// | B     | ICT     | 32000 ms, armed at creation   | fires once                      |
// | D     | ICT     | 32000 ms on entering completed| fires once                      |
// | E     | NICT    | 500 ms, armed when sent       | doubled up to 4000; 4000 once proceeding |
// | F     | NICT    | 32000 ms, armed at creation   | fires once                      |
// | K     | NICT    | 5000 ms on entering completed | fires once                      |
// | G     | IST     | 500 ms on entering completed  | doubled up to 4000              |
// | H     | IST     | 32000 ms on entering completed| fires once                      |
// | I     | IST     | 5000 ms on each ACK           | fires once                      |
// | J     | NIST    | 32000 ms on entering completed| fires once                      |
//
// J also runs while a NIST waits for its owner's answer: 32000 ms from the request's
// arrival on any transport, the time its sender waits (Timer F); if no final response was
// sent by then, J ends the transaction, so that no transaction outlives its use whatever
// its owner does.
#pragma once

#include "sipcore/clock.h"

struct sipc_context;
struct sipc_message_record;

constexpr int SIPC_T1_MS = 500;
constexpr int SIPC_T2_MS = 4000;
constexpr int SIPC_T4_MS = 5000;
constexpr int SIPC_TIMER_64T1_MS = 64 * SIPC_T1_MS;
// The longest destination host text a client context keeps (plus the terminator).
constexpr int SIPC_DESTINATION_MAX = 127;

struct sipc_ict_context {
    int timer_a_ms;
    sipc_timeval timer_a_due;
    int timer_b_ms;
    sipc_timeval timer_b_due;
    int timer_d_ms;
    sipc_timeval timer_d_due;
    char destination[SIPC_DESTINATION_MAX + 1];
    int port;
};

struct sipc_nict_context {
    int timer_e_ms;
    sipc_timeval timer_e_due;
    int timer_f_ms;
    sipc_timeval timer_f_due;
    int timer_k_ms;
    sipc_timeval timer_k_due;
    char destination[SIPC_DESTINATION_MAX + 1];
    int port;
};

struct sipc_ist_context {
    int timer_g_ms;
    sipc_timeval timer_g_due;
    int timer_h_ms;
    sipc_timeval timer_h_due;
    int timer_i_ms;
    sipc_timeval timer_i_due;
};

struct sipc_nist_context {
    int timer_j_ms;
    sipc_timeval timer_j_due;
};

// Kind contexts for a message: 0; -4 when memory is short; the Via lookup's result when
// the message has no Via; without a transport in it -5 (ICT) or -1 (the others). The
// client ones take their destination from the first Route with "lr", else from the
// request URI ("maddr" or host), port 5060 when none is given. On failure *out is null.
[[nodiscard]] int sipc_ict_context_new(sipc_ict_context** out, sipc_context* context,
                                       const sipc_message_record* message);
[[nodiscard]] int sipc_nict_context_new(sipc_nict_context** out, sipc_context* context,
                                        const sipc_message_record* message);
[[nodiscard]] int sipc_ist_context_new(sipc_ist_context** out, sipc_context* context,
                                       const sipc_message_record* request);
[[nodiscard]] int sipc_nist_context_new(sipc_nist_context** out, sipc_context* context,
                                        const sipc_message_record* request);
// Release; 0, also for null.
int sipc_ict_context_free(sipc_ict_context* context);
int sipc_nict_context_free(sipc_nict_context* context);
int sipc_ist_context_free(sipc_ist_context* context);
int sipc_nist_context_free(sipc_nist_context* context);

// Records where the request was actually sent (host cut at 127 characters), so that
// retransmissions and the ACK go there too. 0; -2 without context.
int sipc_ict_destination_set(sipc_ict_context* context, const char* host, int port);
int sipc_nict_destination_set(sipc_nict_context* context, const char* host, int port);
