// The port layer: the protocol core's thin wrapper over the system's threads, mutexes,
// counting semaphores and condition variables.
//
// Every handle is an opaque pointer to one system object allocated through the
// allocation hooks (sipcore/alloc.h) and given back by its free operation. Operations
// on a null handle do nothing and give -2, so an object whose construction failed (null)
// is never used. The port mutex is not recursive.
#pragma once

#include <ctime>

struct port_mutex;
struct port_sem;
struct port_cond;
struct port_thread;

// A mutex with default attributes, or null when memory is short.
[[nodiscard]] port_mutex* port_mutex_new();
// Destroys and releases; nothing for null.
void port_mutex_free(port_mutex* mutex);
// The system call's result (0 on success); -2 for null.
int port_mutex_lock(port_mutex* mutex);
int port_mutex_unlock(port_mutex* mutex);

// An unnamed, process-private counting semaphore at `start`; null when memory is short
// or the system refuses it.
[[nodiscard]] port_sem* port_sem_new(unsigned start);
// Destroys and releases; 0 (also for null).
int port_sem_free(port_sem* sem);
// The system call's result (0 on success; trywait is nonzero when the count is 0); -2
// for null. A wait interrupted by a signal is resumed.
int port_sem_post(port_sem* sem);
int port_sem_wait(port_sem* sem);
int port_sem_trywait(port_sem* sem);

// A condition variable whose timed wait runs on the monotonic clock; null when memory
// is short or the system refuses it.
[[nodiscard]] port_cond* port_cond_new();
// Destroys and releases; the destroy result, -2 for null.
int port_cond_free(port_cond* cond);
// The system call's result; -2 for a null condition or mutex.
int port_cond_signal(port_cond* cond);
int port_cond_wait(port_cond* cond, port_mutex* mutex);
// Waits until signalled or until `deadline`, a CLOCK_MONOTONIC time.
int port_cond_timedwait(port_cond* cond, port_mutex* mutex, const timespec* deadline);

using port_thread_fn = void* (*)(void* argument);

// Starts function(argument) on a new thread with default attributes; stack_size is
// accepted and ignored. The handle, or null (traced "Error while creating a new
// thread" when the system refuses) when the thread cannot be made.
[[nodiscard]] port_thread* port_thread_start(int stack_size, port_thread_fn function,
                                             void* argument);
// Waits for the thread to end, discards its result and releases the handle; the
// system call's result, -2 for null.
int port_thread_join(port_thread* thread);
// Ends the calling thread.
[[noreturn]] void port_thread_exit();
