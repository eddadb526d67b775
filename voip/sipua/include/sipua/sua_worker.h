// The worker thread: it waits on the sockets and the wake-up pipe with a timeout from
// the next transaction timer, then runs the timers and state machines, the release
// passes and the keep-alive cycle; and the 200 OK retransmission it runs first.
#pragma once

struct sipc_timeval;

void* sua_worker_thread(void* argument);
// One pass: 0, or -2000 when the wait failed (the worker then ends).
int sua_run_once();
// The same pass on the caller's thread without the wait: what the sockets already hold is
// read, then what is due runs. For the call manager while it stops the layer, whose main
// loop a worker's wait (up to 10 s) would hold up.
int sua_run_once_now();
// The work of a pass after its wait, under the layer lock held by the caller: due timers
// of the four machines, their queued events, and the release passes.
void sua_run_machines();
// The wait of a pass from the delay to the next transaction timer, whether a 2xx is
// being retransmitted, and the registrations (which the caller's lock protects).
void sua_compute_wait(int timer_seconds, int timer_microseconds, int retransmitting, int* seconds,
                      int* microseconds);
// Resends the stored 2xx that are due (and ends the call whose ninth copy went 4 s ago
// unacknowledged); 1 when any dialog still holds one, else 0.
int sua_retransmit_200ok();
// When the next stored 2xx (or the end of its call) is due: 1 with the time, 0 when no
// dialog holds one.
int sua_retransmit_next_due(sipc_timeval* due);
