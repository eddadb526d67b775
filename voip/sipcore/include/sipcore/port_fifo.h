// The blocking FIFO that carries events between threads: one per transaction, one for
// the user-agent layer's event queue.
//
// A mutex guards the queue and its state; a counting semaphore holds as many counts as
// there are queued elements, so a consumer blocks only in the semaphore, never while
// holding the mutex. Any number of producers and consumers may share a FIFO. It refuses
// new elements once it holds PORT_FIFO_LIMIT: the refused element stays with the caller.
//
// One allocation rule: a FIFO embedded in its owner is made with port_fifo_setup and
// torn down with port_fifo_destroy (which never frees the record); a FIFO of its own is
// made with port_fifo_new and ended with port_fifo_free. Either way the owner drains it
// with port_fifo_pop_nowait first: the queued elements are not touched.
#pragma once

#include "sipcore/list.h"
#include "sipcore/port.h"

// Number of elements at which a FIFO is full: the 1000th push is accepted, the 1001st
// refused.
constexpr int PORT_FIFO_LIMIT = 1000;

// Values of port_fifo_record::state.
constexpr int PORT_FIFO_HOLDING = 0;
constexpr int PORT_FIFO_FULL = 1;
constexpr int PORT_FIFO_EMPTY = 2;

struct port_fifo_record {
    port_mutex* mutex;     // guards queue and state
    port_sem* sem;         // count == queued elements
    sipc_list_head queue;  // opaque elements, in arrival order
    int state;             // PORT_FIFO_*
};

// Sets up a caller-owned record: new mutex, semaphore at 0, empty queue, state empty.
// 0; -4 when the mutex or the semaphore cannot be made (the record is then left with
// null handles, on which every operation below gives -2 or null).
[[nodiscard]] int port_fifo_setup(port_fifo_record* fifo);
// Frees the mutex and the semaphore of a record made by port_fifo_setup; the record
// itself stays with its owner. Nothing for null.
void port_fifo_destroy(port_fifo_record* fifo);

// A FIFO record allocated through the hooks and set up; null when memory is short.
[[nodiscard]] port_fifo_record* port_fifo_new();
// port_fifo_destroy, then releases the record; nothing for null.
void port_fifo_free(port_fifo_record* fifo);

// Appends an element: 0; -1 with the trace "too much traffic in fifo." when the FIFO is
// full (nothing queued); -2 for a FIFO without its objects; -4 when the list node cannot
// be allocated.
[[nodiscard]] int port_fifo_push(port_fifo_record* fifo, void* element);
// The same, at the head: the element comes out first.
[[nodiscard]] int port_fifo_push_front(port_fifo_record* fifo, void* element);
// The number of queued elements; -2 for a FIFO without its objects.
int port_fifo_count(port_fifo_record* fifo);
// Blocks until an element is there and takes the first one; null when the wait fails.
void* port_fifo_pop_wait(port_fifo_record* fifo);
// Takes the first element without waiting; null at once when there is none.
void* port_fifo_pop_nowait(port_fifo_record* fifo);
