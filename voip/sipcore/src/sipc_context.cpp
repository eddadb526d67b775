// The transaction layer's context: its life and its handlers.
#include "sipcore/context.h"

#include "sipcore/alloc.h"
#include "sipcore/parser.h"
#include "sipcore/trace.h"
#include "tx_lookup.h"
#include "tx_schedule.h"

namespace {

// Creates and destroys a context, stores the application's handlers in it and calls them on behalf
// of transactions. The setters index a handler array by kind after a range check; the raise
// functions repeat the check, reach the context through the transaction and call the handler if
// one is set. No lock is taken here, so changing a handler while events run needs ordering by the
// caller.
constexpr const char* kTraceSource = "sipc_context";

// The count is an exclusive bound and must be the length of the array about to be indexed: message
// handlers and transaction kinds have separate counts.
bool validKind(int kind, int count) {
    if (kind >= 0 && kind < count) return true;
    SIPC_TRACE(1, "invalid callback type %d\n", kind);
    return false;
}

}  // namespace

int sipc_context_create(sipc_context** context) {
    if (context == nullptr) return -2;
    *context = nullptr;
    // The parser's header table is built once and stays for the process.
    sipc_header_table_init();
    auto* created = static_cast<sipc_context*>(sipc_mem_alloc(sizeof(sipc_context)));
    if (created == nullptr) return -4;
    *created = sipc_context{};
    created->lookup = sipc_detail::lookupCreate();
    created->schedule = sipc_detail::scheduleCreate();
    // One of the two may have been created, so both are passed to their destroy functions, which
    // must therefore accept null. *context is still null at this point.
    if (created->lookup == nullptr || created->schedule == nullptr) {
        sipc_detail::lookupDestroy(created->lookup);
        sipc_detail::scheduleDestroy(created->schedule);
        sipc_mem_release(created);
        return -4;
    }
    *context = created;
    return 0;
}

void sipc_context_destroy(sipc_context* context) {
    if (context != nullptr) {
        // This function does not walk the transaction lists, so their owner has to deal with any
        // remaining transactions before the context goes.
        sipc_detail::lookupDestroy(context->lookup);
        sipc_detail::scheduleDestroy(context->schedule);
    }
    sipc_mem_release(context);
}

void sipc_context_set_user_data(sipc_context* context, void* data) {
    if (context != nullptr) context->user_data = data;
}

void* sipc_context_get_user_data(const sipc_context* context) {
    return context != nullptr ? context->user_data : nullptr;
}

void sipc_context_set_send_handler(sipc_context* context, sipc_send_handler handler) {
    if (context != nullptr) context->send_handler = handler;
}

void sipc_context_set_counter_handler(sipc_context* context, sipc_counter_handler handler) {
    if (context != nullptr) context->counter_handler = handler;
}

int sipc_context_set_message_handler(sipc_context* context, int kind,
                                     sipc_message_handler handler) {
    // The kind is tested first, so a bad one is traced even when the context is null.
    if (!validKind(kind, SIPC_CALLBACK_KINDS) || context == nullptr) return -2;
    context->message_handlers[kind] = handler;
    return 0;
}

int sipc_context_set_kill_handler(sipc_context* context, int kind, sipc_kill_handler handler) {
    if (!validKind(kind, SIPC_TX_KINDS) || context == nullptr) return -2;
    context->kill_handlers[kind] = handler;
    return 0;
}

int sipc_context_set_transport_error_handler(sipc_context* context, int kind,
                                             sipc_transport_error_handler handler) {
    if (!validKind(kind, SIPC_TX_KINDS) || context == nullptr) return -2;
    context->transport_error_handlers[kind] = handler;
    return 0;
}

int sipc_raise_message_callback(int kind, sipc_transaction_record* transaction,
                                sipc_message_record* message) {
    if (!validKind(kind, SIPC_CALLBACK_KINDS)) return 1;
    sipc_context* context = transaction != nullptr ? transaction->context : nullptr;
    // The result 1 means that no handler ran; otherwise the handler's own result is passed on, so
    // a handler returning 1 looks the same to the caller.
    if (context == nullptr || context->message_handlers[kind] == nullptr) return 1;
    return context->message_handlers[kind](kind, transaction, message);
}

void sipc_raise_kill(int kind, sipc_transaction_record* transaction) {
    if (!validKind(kind, SIPC_TX_KINDS) || transaction == nullptr) return;
    // Stamped before the handler is looked up, so the end time is set even without a handler and
    // is already visible to one that runs. The handler call comes last, and the transaction is not
    // touched after it.
    transaction->ended_at = sipc_clock_seconds();
    sipc_context* context = transaction->context;
    if (context != nullptr && context->kill_handlers[kind] != nullptr)
        context->kill_handlers[kind](kind, transaction);
}

void sipc_raise_transport_error(int kind, sipc_transaction_record* transaction, int error) {
    if (!validKind(kind, SIPC_TX_KINDS) || transaction == nullptr) return;
    sipc_context* context = transaction->context;
    if (context != nullptr && context->transport_error_handlers[kind] != nullptr)
        context->transport_error_handlers[kind](kind, transaction, error);
}
