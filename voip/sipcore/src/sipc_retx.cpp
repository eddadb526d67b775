// Retransmission of 2xx answers to INVITEs and of the ACKs for them.
#include "sipcore/retx.h"

#include <algorithm>
#include <mutex>

#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/default_port.h"
#include "sipcore/dialog.h"
#include "sipcore/message.h"
#include "sipcore/text.h"
#include "sipcore/transaction_timers.h"
#include "tx_shared.h"

namespace {

// Time from the creation of an entry to its first repeat; the later gaps come from interval_ms.
constexpr int kFirstDelayMs = 510;

// Unlinks the node at the cursor and frees its entry; the cursor then stands on the next
// entry (null at the end).
sipc_retx_entry* dropCurrent(sipc_list_cursor* cursor) {
    // The element is read and freed while the cursor still stands on its node. Callers hold the
    // list mutex and must not advance the cursor after this, or they would skip an entry.
    sipc_retx_entry_free(static_cast<sipc_retx_entry*>(cursor->current->element));
    return static_cast<sipc_retx_entry*>(sipc_list_cursor_remove(cursor));
}

// Takes over `host` in every case: a failure releases it, directly or with the entry, so callers
// never do. Must be called without the list mutex, which sipc_retx_list_add locks itself.
int startEntry(sipc_context* context, sipc_dialog_record* dialog,
               const sipc_message_record* message, bool isAck, char* host, int port, int socket) {
    sipc_retx_entry* entry = nullptr;
    if (sipc_retx_entry_new(&entry) != 0) {
        sipc_mem_release(host);
        return -4;
    }
    // Only the pointer is kept. Entries have to be removed with sipc_retx_stop_for_dialog before
    // the dialog goes away, since later matching reads it.
    entry->dialog = dialog;
    entry->host = host;
    entry->port = port;
    entry->socket = socket;
    // Exactly one of the two messages is set, and sipc_retx_run sends whichever it finds.
    sipc_message_record** copy = isAck ? &entry->ack : &entry->response_2xx;
    if (sipc_message_copy(message, copy) != 0 || sipc_retx_list_add(context, entry) != 0) {
        sipc_retx_entry_free(entry);
        return -4;
    }
    return 0;
}

}  // namespace

// The entry starts with no message, host or dialog, and its clock runs from here, not from its
// insertion into the list.
int sipc_retx_entry_new(sipc_retx_entry** entry) {
    if (entry == nullptr) return -2;
    *entry = static_cast<sipc_retx_entry*>(sipc_mem_alloc(sizeof(sipc_retx_entry)));
    if (*entry == nullptr) return -4;
    **entry = sipc_retx_entry{};
    (*entry)->interval_ms = SIPC_T1_MS;
    sipc_clock_now(&(*entry)->next_due);
    sipc_timeval_add_ms(&(*entry)->next_due, kFirstDelayMs);
    (*entry)->remaining = SIPC_RETX_SENDINGS;
    (*entry)->port = SIPC_DEFAULT_PORT;
    (*entry)->socket = -1;
    return 0;
}

// Frees both messages and the host but not the dialog, which the entry does not own. It does not
// unlink the entry either.
void sipc_retx_entry_free(sipc_retx_entry* entry) {
    if (entry == nullptr) return;
    sipc_message_destroy(entry->ack);
    sipc_message_destroy(entry->response_2xx);
    sipc_mem_release(entry->host);
    sipc_mem_release(entry);
}

// On success the list holds the entry and sipc_retx_run may free it at any time; on failure it
// remains the caller's.
int sipc_retx_list_add(sipc_context* context, sipc_retx_entry* entry) {
    if (context == nullptr || entry == nullptr) return -2;
    std::lock_guard<std::mutex> hold(sipc_detail::retxMutex());
    return sipc_list_insert_at(&context->retx_list, entry, 0) < 0 ? -4 : 0;
}

// Compares addresses without reading the entry. Returns -1 if it is not in the list, for instance
// because its last sending has already removed it.
int sipc_retx_list_remove(sipc_context* context, sipc_retx_entry* entry) {
    if (context == nullptr || entry == nullptr) return -2;
    std::lock_guard<std::mutex> hold(sipc_detail::retxMutex());
    for (int pos = 0; sipc_list_past_end(&context->retx_list, pos) == 0; ++pos) {
        if (sipc_list_element_at(&context->retx_list, pos) == entry) {
            sipc_list_delete_at(&context->retx_list, pos);
            return 0;
        }
    }
    return -1;
}

int sipc_retx_start_2xx(sipc_context* context, sipc_dialog_record* dialog,
                        const sipc_message_record* response, int socket) {
    if (context == nullptr || response == nullptr) return -2;
    char* host = nullptr;
    int port = 0;
    // The target comes from the response itself, and the host text passes on to startEntry.
    const int found = sipc_response_destination(response, &host, &port);
    if (found != 0) return found;
    return startEntry(context, dialog, response, false, host, port, socket);
}

int sipc_retx_start_ack(sipc_context* context, sipc_dialog_record* dialog,
                        const sipc_message_record* ack, const char* host, int port, int socket) {
    if (context == nullptr || ack == nullptr) return -2;
    char* copy = nullptr;
    // The caller keeps its own host text. A null host is allowed and stays null in the entry.
    if (host != nullptr && (copy = sipc_str_duplicate(host)) == nullptr) return -4;
    return startEntry(context, dialog, ack, true, copy, port, socket);
}

// Ends the first entry whose dialog matches and returns that dialog, or null if there is none;
// further matching entries stay.
sipc_dialog_record* sipc_retx_stop_for_request(sipc_context* context,
                                               const sipc_message_record* request) {
    if (context == nullptr || request == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(sipc_detail::retxMutex());
    sipc_list_cursor cursor{};
    for (auto* entry =
             static_cast<sipc_retx_entry*>(sipc_list_cursor_first(&context->retx_list, &cursor));
         entry != nullptr; entry = static_cast<sipc_retx_entry*>(sipc_list_cursor_next(&cursor))) {
        // A result of 0 means a match. Entries without a dialog can end only by running out of
        // sendings or by explicit removal.
        if (entry->dialog != nullptr && sipc_dialog_matches_request(entry->dialog, request) == 0) {
            // Saved first, because dropCurrent frees the entry.
            sipc_dialog_record* dialog = entry->dialog;
            dropCurrent(&cursor);
            return dialog;
        }
    }
    return nullptr;
}

void sipc_retx_stop_for_dialog(sipc_context* context, const sipc_dialog_record* dialog) {
    if (context == nullptr || dialog == nullptr) return;
    std::lock_guard<std::mutex> hold(sipc_detail::retxMutex());
    sipc_list_cursor cursor{};
    auto* entry =
        static_cast<sipc_retx_entry*>(sipc_list_cursor_first(&context->retx_list, &cursor));
    while (entry != nullptr) {
        // Unlike the request variant this goes through the whole list. Either branch moves the
        // cursor forward exactly once.
        entry = entry->dialog == dialog
                    ? dropCurrent(&cursor)
                    : static_cast<sipc_retx_entry*>(sipc_list_cursor_next(&cursor));
    }
}

// Has to be called repeatedly; each call sends an entry at most once, however late it is. The send
// handler must not call back into functions that lock the list mutex, as std::mutex is not
// recursive.
void sipc_retx_run(sipc_context* context) {
    if (context == nullptr) return;
    sipc_timeval now{};
    sipc_clock_now(&now);
    // The send handler runs under the list mutex, which is what keeps an entry alive
    // while its message is being sent.
    std::lock_guard<std::mutex> hold(sipc_detail::retxMutex());
    sipc_list_cursor cursor{};
    auto* entry =
        static_cast<sipc_retx_entry*>(sipc_list_cursor_first(&context->retx_list, &cursor));
    while (entry != nullptr) {
        if (sipc_timeval_before(entry->next_due, now)) {
            // Doubled before use, so if T1 is 500 and T2 is 4000 the gaps after the first sending
            // are 1000, 2000, 4000, 4000.
            entry->interval_ms = std::min(entry->interval_ms * 2, SIPC_T2_MS);
            // Added to the old due time and not to `now`, so a late call does not shift the
            // schedule.
            sipc_timeval_add_ms(&entry->next_due, entry->interval_ms);
            sipc_message_record* message = entry->ack != nullptr ? entry->ack : entry->response_2xx;
            if (message != nullptr && context->send_handler != nullptr)
                context->send_handler(nullptr, message, entry->host, entry->port, entry->socket);
            // Counted even without a handler or message, so that such an entry also leaves the
            // list in the end.
            --entry->remaining;
        }
        // Tested right after the sending, so the last one removes its entry without waiting for
        // another interval.
        entry = entry->remaining <= 0
                    ? dropCurrent(&cursor)
                    : static_cast<sipc_retx_entry*>(sipc_list_cursor_next(&cursor));
    }
}
