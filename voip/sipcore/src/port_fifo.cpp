// Port layer: the blocking FIFO (mutex, counting semaphore, list and state).
#include "sipcore/port_fifo.h"

#include "sipcore/alloc.h"
#include "sipcore/trace.h"

namespace {

// Hands pointers from one thread to another through a bounded queue. A push inserts under the
// mutex and posts the semaphore once; a pop takes one semaphore count first and only then the
// mutex to remove the head. The state changes together with the list, under the same mutex.
// Elements are never released here, so whoever owns them drains the queue before destroying it.
constexpr const char* kTraceSource = "port_fifo";

bool usable(const port_fifo_record* fifo) {
    return fifo != nullptr && fifo->mutex != nullptr && fifo->sem != nullptr;
}

int pushAt(port_fifo_record* fifo, void* element, int position) {
    if (!usable(fifo)) return -2;
    port_mutex_lock(fifo->mutex);
    // The full test reads the state the previous push left, so the 1000th element is
    // accepted and the 1001st refused.
    if (fifo->state == PORT_FIFO_FULL) {
        port_mutex_unlock(fifo->mutex);
        SIPC_TRACE(2, "too much traffic in fifo.\n");
        return -1;
    }
    const int count = sipc_list_insert_at(&fifo->queue, element, position);
    // No post on this path, since a semaphore count without an element would wake a consumer for
    // nothing.
    if (count < 0) {
        port_mutex_unlock(fifo->mutex);
        return -4;
    }
    fifo->state = count >= PORT_FIFO_LIMIT ? PORT_FIFO_FULL : PORT_FIFO_HOLDING;
    port_sem_post(fifo->sem);
    port_mutex_unlock(fifo->mutex);
    return 0;
}

// Takes the first element once the semaphore granted one count.
void* takeFirst(port_fifo_record* fifo) {
    port_mutex_lock(fifo->mutex);
    if (fifo->state == PORT_FIFO_EMPTY) {
        port_mutex_unlock(fifo->mutex);
        SIPC_TRACE(2, "no element in fifo.\n");
        return nullptr;
    }
    // The pointer is read before its node is deleted, and from then on it belongs to the caller.
    void* element = sipc_list_element_at(&fifo->queue, 0);
    const int left = sipc_list_delete_at(&fifo->queue, 0);
    // Any removal also ends the full state: from 1000 elements, 999 are left and pushes are
    // accepted again.
    fifo->state = left <= 0 ? PORT_FIFO_EMPTY : PORT_FIFO_HOLDING;
    port_mutex_unlock(fifo->mutex);
    return element;
}

}  // namespace

int port_fifo_setup(port_fifo_record* fifo) {
    if (fifo == nullptr) return -2;
    fifo->mutex = port_mutex_new();
    fifo->sem = port_sem_new(0);
    sipc_list_reset(&fifo->queue);
    fifo->state = PORT_FIFO_EMPTY;
    // Both handles are created before this one check, so the branch cleans up whichever of them
    // exists.
    if (!usable(fifo)) {
        port_mutex_free(fifo->mutex);
        port_sem_free(fifo->sem);
        fifo->mutex = nullptr;
        fifo->sem = nullptr;
        return -4;
    }
    return 0;
}

void port_fifo_destroy(port_fifo_record* fifo) {
    if (fifo == nullptr) return;
    port_mutex_free(fifo->mutex);
    port_sem_free(fifo->sem);
    fifo->mutex = nullptr;
    fifo->sem = nullptr;
}

port_fifo_record* port_fifo_new() {
    auto* fifo = static_cast<port_fifo_record*>(sipc_mem_alloc(sizeof(port_fifo_record)));
    if (fifo == nullptr) return nullptr;
    if (port_fifo_setup(fifo) != 0) {
        sipc_mem_release(fifo);
        return nullptr;
    }
    return fifo;
}

// Pairs with port_fifo_new. A record set up in the caller's own storage goes to port_fifo_destroy
// instead.
void port_fifo_free(port_fifo_record* fifo) {
    if (fifo == nullptr) return;
    port_fifo_destroy(fifo);
    sipc_mem_release(fifo);
}

int port_fifo_push(port_fifo_record* fifo, void* element) {
    return pushAt(fifo, element, -1);
}

// Position 0 makes this element the next one popped, ahead of those already waiting.
int port_fifo_push_front(port_fifo_record* fifo, void* element) {
    return pushAt(fifo, element, 0);
}

// The count is a snapshot; other threads may change it as soon as the mutex is released.
int port_fifo_count(port_fifo_record* fifo) {
    if (!usable(fifo)) return -2;
    port_mutex_lock(fifo->mutex);
    const int count = fifo->queue.count;
    port_mutex_unlock(fifo->mutex);
    return count;
}

void* port_fifo_pop_wait(port_fifo_record* fifo) {
    // The wait happens without the mutex, because holding it would shut out the very push that has
    // to post.
    if (!usable(fifo) || port_sem_wait(fifo->sem) != 0) return nullptr;
    return takeFirst(fifo);
}

void* port_fifo_pop_nowait(port_fifo_record* fifo) {
    // Returns null at once when no count is available, the same result as for an unusable FIFO.
    if (!usable(fifo) || port_sem_trywait(fifo->sem) != 0) return nullptr;
    return takeFirst(fifo);
}
