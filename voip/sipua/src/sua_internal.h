// What the layer's sources share beyond the public headers: access to the values the
// worker reads without the layer lock, the lock record, the layer clock in the forms
// the records use, and a scoped hold of the layer lock.
#pragma once

#include <cstdint>

#include "sipcore/clock.h"

struct sua_mutex;

// Values read by the worker without the lock (the stop flag, the listening sockets,
// the interface count, the IPv6 switch, the keep-alive interval) go through these.
inline int sua_atomic_load(const int* value) {
    return __atomic_load_n(value, __ATOMIC_ACQUIRE);
}
inline void sua_atomic_store(int* value, int v) {
    __atomic_store_n(value, v, __ATOMIC_RELEASE);
}

int sua_stop_state();
int sua_listen_socket(int itf_num);
void sua_set_listen_socket(int itf_num, int socket);

// The lock record: an error-checking mutex in builds with assertions.
sua_mutex* sua_mutex_new();
void sua_mutex_free(sua_mutex* mutex);

// Holds the layer lock for a scope. A thread that already holds it (reported by the
// error-checking mutex) goes on and leaves it held at the end of the scope.
class SuaLockScope {
  public:
    SuaLockScope();
    ~SuaLockScope();
    SuaLockScope(const SuaLockScope&) = delete;
    SuaLockScope& operator=(const SuaLockScope&) = delete;

  private:
    bool release_;
};

// The layer clock (monotonic, or the test's clock installed with sipc_clock_set).
inline sipc_timeval sua_now() {
    sipc_timeval now{};
    sipc_clock_now(&now);
    return now;
}
inline std::int32_t sua_now_seconds() {
    return sipc_clock_seconds();
}

// Copies a text into a fixed buffer, cut to the buffer; an absent text empties it.
void sua_copy_text(char* buffer, int size, const char* text);

struct sipc_transaction_record;
// Drops the challenge recorded for the transaction's Call-ID.
void sua_forget_challenge(const sipc_transaction_record* transaction);

struct sipc_message_record;
// The value of the first extension header of that name (any case), or null.
const char* sua_header_value(const sipc_message_record* message, const char* name);

struct sipc_list_head;
struct sipc_param_record;
// The first parameter of that name (any case) in a parameter list, or null.
sipc_param_record* sua_param(const sipc_list_head* params, const char* name);
// Its value, or null (also for a parameter without value).
const char* sua_param_value(const sipc_list_head* params, const char* name);

struct sua_dialog_rec;
// The dialogs that may hold a stored 2xx waiting for its ACK: a dialog is noted when its
// 2xx is stored and dropped when it is freed or its 2xx cleared. With none noted the
// retransmission step has nothing to walk.
void sua_held_2xx_note(const sua_dialog_rec* dialog);
void sua_held_2xx_drop(const sua_dialog_rec* dialog);
bool sua_held_2xx_none();
