// Process-wide state of the transaction layer, shared by every context: one mutex per
// transaction list, one for the retransmission list, and the transaction-id counter.
#pragma once

#include <mutex>

#include "sipcore/list.h"

struct sipc_context;

namespace sipc_detail {

// The mutex of the list of a transaction kind (0..3).
std::mutex& listMutex(int kind);
std::mutex& retxMutex();
// The list of a kind in a context; null for a kind out of range.
sipc_list_head* kindList(sipc_context* context, int kind);
// The next transaction id (1, 2, ... and back to 1 after the largest int).
int nextTransactionId();

}  // namespace sipc_detail
