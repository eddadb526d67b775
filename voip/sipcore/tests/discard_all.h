// Test support: frees every transaction still listed in a context, as the user-agent
// layer does when it quits.
#pragma once

#include "sipcore/context.h"
#include "sipcore/list.h"
#include "sipcore/transaction.h"

namespace sipc_test {

inline void discardAllTransactions(sipc_context* context) {
    for (sipc_list_head* list :
         {&context->ict_list, &context->ist_list, &context->nict_list, &context->nist_list}) {
        while (list->count > 0)
            sipc_transaction_discard(
                static_cast<sipc_transaction_record*>(sipc_list_element_at(list, 0)));
    }
}

}  // namespace sipc_test
