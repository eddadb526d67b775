// The bound on calls and server transactions that new INVITEs may create, and the
// stateless 503 beyond it.
#include "sipua/sua_invite_bound.h"

#include "sipcore/context.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_stateless.h"
#include "sua_call_watch.h"
#include "sua_internal.h"

namespace {

constexpr const char* kTraceSource = "sua_invite_bound";

int callBound = SUA_MAX_LIVE_CALLS;
int transactionBound = SUA_MAX_SERVER_TRANSACTIONS;

// Refusals since the last trace, and when that was.
int refusedSinceTrace = 0;
int lastTraceSecond = -1;

// An incoming call refused with a final answer keeps its records only until its INVITE
// transaction ends (5 s after the ACK, 32 s without one); that transaction counts towards
// the transaction bound, which bounds such calls. Counting them as calls too would turn a
// steady stream of callers at busy lines (20 a second is 100 such calls) into 503s.
bool refusedAwaitingRelease(const sua_call_rec* call) {
    const sipc_transaction_record* invite = call->invite_server;
    return invite != nullptr && sipc_transaction_response_status(invite) >= 300;
}

int liveCalls() {
    int count = 0;
    for (const sua_call_rec* call = sua.calls; call != nullptr; call = call->next)
        if (!refusedAwaitingRelease(call)) ++count;
    return count;
}

int serverTransactions() {
    if (sua.sipc == nullptr) return 0;
    sipc_ist_list_lock();
    int count = sipc_list_count(&sua.sipc->ist_list);
    sipc_ist_list_unlock();
    sipc_nist_list_lock();
    count += sipc_list_count(&sua.sipc->nist_list);
    sipc_nist_list_unlock();
    return count;
}

bool opensCall(const sipc_message_record* invite) {
    return invite->to == nullptr || sua_param_value(&invite->to->params, "tag") == nullptr;
}

void traceRefusal(int calls, int transactions) {
    ++refusedSinceTrace;
    const int now = sua_now_seconds();
    if (lastTraceSecond >= 0 && now - lastTraceSecond < 1) return;
    SIPC_TRACE(2, "sua: %d new INVITE(s) refused with 503: %d calls, %d server transactions\n",
               refusedSinceTrace, calls, transactions);
    refusedSinceTrace = 0;
    lastTraceSecond = now;
}

}  // namespace

bool sua_invite_refused_over_bound(const sipc_message_record* invite, int socket) {
    if (invite == nullptr || !opensCall(invite)) return false;
    const int transactions = serverTransactions();
    // The listed calls bound the live ones from above: below the bound, the walk that
    // counts the live calls is not needed.
    const long listed = sua_call_watch_listed_count();
    if (transactions < transactionBound && listed >= 0 && listed < callBound) return false;
    const int calls = liveCalls();
    if (calls < callBound && transactions < transactionBound) return false;
    traceRefusal(calls, transactions);
    sua_stateless_refuse(invite, 503, SUA_BUSY_RETRY_AFTER, socket);
    return true;
}

void sua_testing::setInviteBound(int calls, int server_transactions) {
    callBound = calls > 0 ? calls : SUA_MAX_LIVE_CALLS;
    transactionBound = server_transactions > 0 ? server_transactions : SUA_MAX_SERVER_TRANSACTIONS;
    refusedSinceTrace = 0;
    lastTraceSecond = -1;
}
