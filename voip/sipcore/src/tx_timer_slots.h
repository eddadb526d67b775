// The timers of each transaction machine as the scans test them: the event a timer
// queues, the states in which it counts, and where its due time lives.
#pragma once

#include <span>

#include "sipcore/clock.h"
#include "sipcore/event.h"
#include "sipcore/transaction.h"
#include "sipcore/transaction_timers.h"

namespace sipc_detail {

struct TimerSlot {
    sipc_tx_event event;
    sipc_tx_state state;
    sipc_tx_state other_state;
    sipc_timeval* (*due)(sipc_transaction_record& tr);
};

// Per machine, in the order the scans test them: at most one timer event is queued per
// transaction and scan, the first that is due.
inline constexpr TimerSlot kIctTimers[] = {
    {TXE_TIMER_B, ICT_CALLING, ICT_CALLING, [](auto& t) { return &t.ict_context->timer_b_due; }},
    {TXE_TIMER_A, ICT_CALLING, ICT_CALLING, [](auto& t) { return &t.ict_context->timer_a_due; }},
    {TXE_TIMER_D, ICT_COMPLETED, ICT_COMPLETED,
     [](auto& t) { return &t.ict_context->timer_d_due; }},
};
inline constexpr TimerSlot kIstTimers[] = {
    {TXE_TIMER_I, IST_CONFIRMED, IST_CONFIRMED,
     [](auto& t) { return &t.ist_context->timer_i_due; }},
    {TXE_TIMER_H, IST_COMPLETED, IST_COMPLETED,
     [](auto& t) { return &t.ist_context->timer_h_due; }},
    {TXE_TIMER_G, IST_COMPLETED, IST_COMPLETED,
     [](auto& t) { return &t.ist_context->timer_g_due; }},
};
inline constexpr TimerSlot kNictTimers[] = {
    {TXE_TIMER_K, NICT_COMPLETED, NICT_COMPLETED,
     [](auto& t) { return &t.nict_context->timer_k_due; }},
    {TXE_TIMER_F, NICT_TRYING, NICT_PROCEEDING,
     [](auto& t) { return &t.nict_context->timer_f_due; }},
    {TXE_TIMER_E, NICT_TRYING, NICT_PROCEEDING,
     [](auto& t) { return &t.nict_context->timer_e_due; }},
};
inline constexpr TimerSlot kNistTimers[] = {
    {TXE_TIMER_J, NIST_COMPLETED, NIST_COMPLETED,
     [](auto& t) { return &t.nist_context->timer_j_due; }},
    // Unanswered, J ends the transaction as its sender gives up (transaction_timers.h).
    {TXE_TIMER_J, NIST_TRYING, NIST_PROCEEDING,
     [](auto& t) { return &t.nist_context->timer_j_due; }},
};

inline std::span<const TimerSlot> timersOf(int kind) {
    switch (kind) {
        case SIPC_KIND_ICT:
            return kIctTimers;
        case SIPC_KIND_IST:
            return kIstTimers;
        case SIPC_KIND_NICT:
            return kNictTimers;
        default:
            return kNistTimers;
    }
}

inline bool inState(const TimerSlot& slot, const sipc_transaction_record& tr) {
    return tr.state == slot.state || tr.state == slot.other_state;
}

// Folds the armed due times of the transaction's timers that count in its state into
// *earliest (the earlier one wins).
inline void foldDueTimes(sipc_transaction_record& tr, sipc_timeval* earliest) {
    for (const TimerSlot& slot : timersOf(tr.kind))
        if (inState(slot, tr)) sipc_timeval_min(earliest, slot.due(tr));
}

}  // namespace sipc_detail
