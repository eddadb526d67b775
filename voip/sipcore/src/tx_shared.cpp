// Process-wide state of the transaction layer: list mutexes and the id counter.
#include "tx_shared.h"

#include <climits>

#include "sipcore/context.h"

namespace {

// Supplies the locks around the contexts' transaction lists and issues transaction ids. The
// mutexes are indexed by kind alone, so two contexts working on their lists of the same kind wait
// for each other. listMutex and the lock functions below reach the same mutexes, which are not
// recursive: a thread that locked a list one way must not lock it again the other way.
std::mutex g_list_mutexes[SIPC_TX_KINDS];
std::mutex g_retx_mutex;
std::mutex g_id_mutex;
int g_next_id = 1;

}  // namespace

namespace sipc_detail {

// The kind is used as an index unchecked, so it must be 0 to 3; kindList answers null outside that
// range.
std::mutex& listMutex(int kind) {
    return g_list_mutexes[kind];
}

std::mutex& retxMutex() {
    return g_retx_mutex;
}

sipc_list_head* kindList(sipc_context* context, int kind) {
    switch (kind) {
        case SIPC_KIND_ICT:
            return &context->ict_list;
        case SIPC_KIND_IST:
            return &context->ist_list;
        case SIPC_KIND_NICT:
            return &context->nict_list;
        case SIPC_KIND_NIST:
            return &context->nist_list;
        default:
            return nullptr;
    }
}

int nextTransactionId() {
    std::lock_guard<std::mutex> hold(g_id_mutex);
    const int id = g_next_id;
    // Ids stay positive: after the largest int the counter starts again at 1.
    g_next_id = id == INT_MAX ? 1 : id + 1;
    return id;
}

}  // namespace sipc_detail

void sipc_ict_list_lock() {
    g_list_mutexes[SIPC_KIND_ICT].lock();
}
void sipc_ict_list_unlock() {
    g_list_mutexes[SIPC_KIND_ICT].unlock();
}
void sipc_ist_list_lock() {
    g_list_mutexes[SIPC_KIND_IST].lock();
}
void sipc_ist_list_unlock() {
    g_list_mutexes[SIPC_KIND_IST].unlock();
}
void sipc_nict_list_lock() {
    g_list_mutexes[SIPC_KIND_NICT].lock();
}
void sipc_nict_list_unlock() {
    g_list_mutexes[SIPC_KIND_NICT].unlock();
}
void sipc_nist_list_lock() {
    g_list_mutexes[SIPC_KIND_NIST].lock();
}
void sipc_nist_list_unlock() {
    g_list_mutexes[SIPC_KIND_NIST].unlock();
}
void sipc_retx_lock() {
    g_retx_mutex.lock();
}
void sipc_retx_unlock() {
    g_retx_mutex.unlock();
}
// nextTransactionId takes this same mutex, so a thread must not call it before sipc_id_unlock.
void sipc_id_lock() {
    g_id_mutex.lock();
}
void sipc_id_unlock() {
    g_id_mutex.unlock();
}
