// The layer lock and the two wake-up pipes.
#include <pthread.h>

#include <cerrno>
#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/trace.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_services.h"
#include "sua_internal.h"

namespace {
// Wraps one pthread mutex as the layer lock and sends single bytes into two pipes to wake their
// readers. Lock and unlock pass on the pthread result, and the scope class relies on it to know
// whether it has something to release.
constexpr const char* kTraceSource = "sua";
}  // namespace

struct sua_mutex {
    pthread_mutex_t mutex;
};

sua_mutex* sua_mutex_new() {
    auto* lock = static_cast<sua_mutex*>(sipc_mem_alloc(sizeof(sua_mutex)));
    if (lock == nullptr) return nullptr;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
#ifndef NDEBUG
    // Locking again in the same thread then returns an error instead of blocking; without this
    // type that thread may wait for itself.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
#endif
    const int made = pthread_mutex_init(&lock->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (made != 0) {
        sipc_mem_release(lock);
        return nullptr;
    }
    return lock;
}

void sua_mutex_free(sua_mutex* lock) {
    if (lock == nullptr) return;
    pthread_mutex_destroy(&lock->mutex);
    sipc_mem_release(lock);
}

int sua_lock_context() {
    // Without a mutex the call reports -2 and does not block.
    if (sua.mutex == nullptr) return -2;
    const int result = pthread_mutex_lock(&sua.mutex->mutex);
    if (result != 0) SIPC_TRACE(1, "sua: cannot take the layer lock (%s)\n", strerror(result));
    return result;
}

int sua_unlock_context() {
    if (sua.mutex == nullptr) return -2;
    const int result = pthread_mutex_unlock(&sua.mutex->mutex);
    if (result != 0) SIPC_TRACE(1, "sua: cannot release the layer lock (%s)\n", strerror(result));
    return result;
}

// Any nonzero result, -2 included, lets the scope run on without owning the lock, and the
// destructor then unlocks nothing.
SuaLockScope::SuaLockScope() : release_(sua_lock_context() == 0) {}

SuaLockScope::~SuaLockScope() {
    if (release_) sua_unlock_context();
}

void sua_wakeup() {
    sua_pipe_send(sua.wakeup_pipe, "w", 1);
}

void sua_wakeup_event() {
    sua_pipe_send(sua.event_pipe, "w", 1);
}
