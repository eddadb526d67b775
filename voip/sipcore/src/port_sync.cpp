// Port layer: mutexes, counting semaphores and condition variables, each one system
// object allocated through the hooks.
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <new>

#include "sipcore/alloc.h"
#include "sipcore/port.h"

// Wraps pthread mutexes, condition variables and POSIX semaphores in small heap records that
// callers hold by pointer. The constructors take raw memory from the allocation hooks and give
// null when it runs out; the matching free call destroys the system object before the memory goes
// back. Apart from the free calls, operations answer -2 for a null argument and otherwise pass the
// system result on: pthread calls return an error number, semaphore calls return -1 and set errno.
// A condition wait needs a mutex from this same layer, locked by the caller.
struct port_mutex {
    pthread_mutex_t handle;
};

struct port_sem {
    sem_t handle;
};

struct port_cond {
    pthread_cond_t handle;
};

namespace {

// Value-initialises T in hook memory. The records hold only plain system handles, so they are
// later released without running a destructor.
template <typename T>
T* allocate() {
    void* memory = sipc_mem_alloc(sizeof(T));
    return memory != nullptr ? new (memory) T{} : nullptr;
}

}  // namespace

port_mutex* port_mutex_new() {
    port_mutex* mutex = allocate<port_mutex>();
    if (mutex != nullptr) pthread_mutex_init(&mutex->handle, nullptr);
    return mutex;
}

// The mutex must be unlocked and out of use by then: destroying a locked one is undefined in
// POSIX.
void port_mutex_free(port_mutex* mutex) {
    if (mutex == nullptr) return;
    pthread_mutex_destroy(&mutex->handle);
    sipc_mem_release(mutex);
}

int port_mutex_lock(port_mutex* mutex) {
    return mutex != nullptr ? pthread_mutex_lock(&mutex->handle) : -2;
}

int port_mutex_unlock(port_mutex* mutex) {
    return mutex != nullptr ? pthread_mutex_unlock(&mutex->handle) : -2;
}

port_sem* port_sem_new(unsigned start) {
    port_sem* sem = allocate<port_sem>();
    if (sem == nullptr) return nullptr;
    if (sem_init(&sem->handle, 0, start) != 0) {
        sipc_mem_release(sem);
        return nullptr;
    }
    return sem;
}

int port_sem_free(port_sem* sem) {
    if (sem == nullptr) return 0;
    sem_destroy(&sem->handle);
    sipc_mem_release(sem);
    return 0;
}

int port_sem_post(port_sem* sem) {
    return sem != nullptr ? sem_post(&sem->handle) : -2;
}

int port_sem_wait(port_sem* sem) {
    if (sem == nullptr) return -2;
    int result;
    // A signal handler can interrupt sem_wait with EINTR before the count was taken, so the wait
    // starts again; other errors end the loop and are returned as -1.
    while ((result = sem_wait(&sem->handle)) != 0 && errno == EINTR) {
    }
    return result;
}

// Does not block: with the count at zero it returns -1 and errno is EAGAIN.
int port_sem_trywait(port_sem* sem) {
    return sem != nullptr ? sem_trywait(&sem->handle) : -2;
}

port_cond* port_cond_new() {
    port_cond* cond = allocate<port_cond>();
    if (cond == nullptr) return nullptr;
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Deadlines are monotonic: a step of the time of day must not end or stretch a wait.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    const int failed = pthread_cond_init(&cond->handle, &attributes);
    pthread_condattr_destroy(&attributes);
    if (failed != 0) {
        sipc_mem_release(cond);
        return nullptr;
    }
    return cond;
}

// The memory is released whatever the destroy call reports, so the pointer is dead even after a
// nonzero result.
int port_cond_free(port_cond* cond) {
    if (cond == nullptr) return -2;
    const int result = pthread_cond_destroy(&cond->handle);
    sipc_mem_release(cond);
    return result;
}

int port_cond_signal(port_cond* cond) {
    return cond != nullptr ? pthread_cond_signal(&cond->handle) : -2;
}

// The wait gives up the mutex while blocked and holds it again on return. Wakeups may be spurious,
// so callers test their condition in a loop.
int port_cond_wait(port_cond* cond, port_mutex* mutex) {
    if (cond == nullptr || mutex == nullptr) return -2;
    return pthread_cond_wait(&cond->handle, &mutex->handle);
}

// The deadline is an absolute point on CLOCK_MONOTONIC, not a duration; once it passes, the result
// is ETIMEDOUT with the mutex held again.
int port_cond_timedwait(port_cond* cond, port_mutex* mutex, const timespec* deadline) {
    if (cond == nullptr || mutex == nullptr || deadline == nullptr) return -2;
    return pthread_cond_timedwait(&cond->handle, &mutex->handle, deadline);
}
