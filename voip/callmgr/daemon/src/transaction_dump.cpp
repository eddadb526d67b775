// The control FIFO's dump of the SIP transactions: per call and dialog, the SIP layer's
// own, and the four lists of the protocol core.
#include <cstdio>

#include "callmgr/fifo_commands.h"
#include "sipcore/context.h"
#include "sipcore/single_headers.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"

namespace {

// The names of the transaction states, by their numbers.
constexpr const char* kStateNames[] = {
    "ICT_PRE_CALLING",    "ICT_CALLING",    "ICT_PROCEEDING",  "ICT_COMPLETED",  "ICT_TERMINATED",
    "IST_PRE_PROCEEDING", "IST_PROCEEDING", "IST_COMPLETED",   "IST_CONFIRMED",  "IST_TERMINATED",
    "NICT_PRE_TRYING",    "NICT_TRYING",    "NICT_PROCEEDING", "NICT_COMPLETED", "NICT_TERMINATED",
    "NIST_PRE_TRYING",    "NIST_TRYING",    "NIST_PROCEEDING", "NIST_COMPLETED", "NIST_TERMINATED",
};

// The state number is the index into the table, so the order of the names must follow the
// numbering: 7 gives IST_COMPLETED. Numbers outside 0 to 19 give "UNKNOWN" instead of reading past
// the table.
const char* stateName(int state) {
    constexpr int count = sizeof kStateNames / sizeof kStateNames[0];
    return state >= 0 && state < count ? kStateNames[state] : "UNKNOWN";
}

// Accepts null, so callers can pass a call's server and client INVITE transactions without
// checking that both exist. A missing CSeq or method prints as an empty method.
void printTransaction(const sipc_transaction_record* transaction) {
    if (transaction == nullptr) return;
    const char* method = transaction->cseq != nullptr && transaction->cseq->method != nullptr
                             ? transaction->cseq->method
                             : "";
    std::printf("transaction %d, state=%s, method=%s\n", transaction->transactionid,
                stateName(transaction->state), method);
}

// Walks by position and takes no lock itself; the caller must hold the lock that guards the list
// for the whole walk.
void printList(const sipc_list_head* list) {
    for (int pos = 0; sipc_list_past_end(list, pos) == 0; ++pos)
        printTransaction(
            static_cast<const sipc_transaction_record*>(sipc_list_element_at(list, pos)));
}

struct CoreList {
    const char* heading;
    sipc_list_head sipc_context::*list;
    void (*lock)();
    void (*unlock)();
};

constexpr CoreList kCoreLists[] = {
    {"==== dump transactions in ICT =====", &sipc_context::ict_list, sipc_ict_list_lock,
     sipc_ict_list_unlock},
    {"==== dump transactions in NICT =====", &sipc_context::nict_list, sipc_nict_list_lock,
     sipc_nict_list_unlock},
    {"==== dump transactions in IST =====", &sipc_context::ist_list, sipc_ist_list_lock,
     sipc_ist_list_unlock},
    {"==== dump transactions in NIST =====", &sipc_context::nist_list, sipc_nist_list_lock,
     sipc_nist_list_unlock},
};

}  // namespace

// Holds the SIP layer's context lock from the first call to the last list, so that code honouring
// the lock cannot unlink a call, dialog or transaction during the walk. Standard output is flushed
// only after the lock is released, which keeps that final write out of the locked section.
void qlx_dump_transactions(void) {
    sua_lock_context();
    std::printf("\n==== dump transactions in call =====\n");
    for (const sua_call_rec* call = sua.calls; call != nullptr; call = call->next) {
        std::printf("== cid=%d ==\n", call->id);
        printTransaction(call->invite_server);
        printTransaction(call->invite_client);
        for (const sua_dialog_rec* dialog = call->dialogs; dialog != nullptr;
             dialog = dialog->next) {
            std::printf("== did=%d ==\n", dialog->id);
            printList(&dialog->server_transactions);
            printList(&dialog->client_transactions);
        }
    }
    std::printf("\n==== dump transactions in sua =====\n");
    printList(&sua.transactions);
    // Without a protocol core context there is nothing to apply the list pointers to, so the four
    // lists are skipped.
    if (sua.sipc != nullptr) {
        for (const CoreList& core : kCoreLists) {
            std::printf("\n%s\n", core.heading);
            // Each core list is locked in addition to the context and only while it is printed.
            // The order is context lock first, list lock second; code that takes them the other
            // way round could deadlock with this dump.
            core.lock();
            printList(&(sua.sipc->*core.list));
            core.unlock();
        }
    }
    std::printf("\n==== dump transactions in IXT =====\n");
    sua_unlock_context();
    std::fflush(stdout);
}
