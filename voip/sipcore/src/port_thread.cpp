// Port layer: threads.
#include <pthread.h>

#include <new>

#include "sipcore/alloc.h"
#include "sipcore/port.h"
#include "sipcore/trace.h"

namespace {
// Starts and joins pthreads through a heap record that holds the handle. A successful start gives
// the record to the caller, and the join both waits for the thread and releases it, so each record
// is joined once and not used afterwards.
constexpr const char* kTraceSource = "port_thread";
}  // namespace

struct port_thread {
    pthread_t handle;
};

port_thread* port_thread_start(int /*stack_size*/, port_thread_fn function, void* argument) {
    void* memory = sipc_mem_alloc(sizeof(port_thread));
    if (memory == nullptr) return nullptr;
    auto* thread = new (memory) port_thread{};
    // The null test comes first, so a missing function never reaches pthread_create and ends like
    // a failed start.
    if (function == nullptr || pthread_create(&thread->handle, nullptr, function, argument) != 0) {
        SIPC_TRACE(1, "Error while creating a new thread\n");
        sipc_mem_release(thread);
        return nullptr;
    }
    return thread;
}

int port_thread_join(port_thread* thread) {
    if (thread == nullptr) return -2;
    const int result = pthread_join(thread->handle, nullptr);
    sipc_mem_release(thread);
    return result;
}

// Ends only the calling thread; its record still waits for port_thread_join.
void port_thread_exit() {
    pthread_exit(nullptr);
}
