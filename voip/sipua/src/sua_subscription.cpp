// Outgoing and incoming subscription records: made, found, refreshed in their interval
// and expiry, and freed with their dialogs.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/text.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sua_internal.h"

namespace {

// Both directions share the templates for allocation and lookup, and differ in who sends what:
// SUBSCRIBE is a client transaction for an outgoing subscription and a server one for an incoming
// one, and NOTIFY is the reverse. A search for the last SUBSCRIBE tries the dialog first and falls
// back to the transaction kept on the record itself. Outgoing records hold a period measured from
// the newest transaction, incoming ones an absolute second of expiry.
constexpr int kDefaultInSubscriptionSeconds = 600;
constexpr int kRefreshMargin = 15;

// The zeroed record starts with null pointers and id 0, which sua_update_ids takes as not yet
// numbered.
template <typename T>
int newRecord(T** out) {
    *out = static_cast<T*>(sipc_mem_alloc(sizeof(T)));
    if (*out == nullptr) return -4;
    std::memset(*out, 0, sizeof(T));
    return 0;
}

// Returns the first match from position 0, so it relies on the lists being kept newest first.
sipc_transaction_record* newestOf(const sipc_list_head* list, const char* method) {
    for (int pos = 0; sipc_list_past_end(list, pos) == 0; ++pos) {
        auto* transaction = static_cast<sipc_transaction_record*>(sipc_list_element_at(list, pos));
        const char* own = sua_transaction_method(transaction);
        if (own != nullptr && strcasecmp(own, method) == 0) return transaction;
    }
    return nullptr;
}

// A match on the subscription's own id returns 0 with *dialog still null, so callers have to
// expect that. Ids of 0 and below are refused, because unnumbered records hold 0 and records
// without a protocol dialog -1.
template <typename T>
int dialogLookup(T* list, int did, T** subscription, sua_dialog_rec** dialog, bool byOwnId) {
    *subscription = nullptr;
    *dialog = nullptr;
    if (did <= 0) return -2;
    for (T* sub = list; sub != nullptr; sub = sub->next) {
        if (byOwnId && sub->id == did) {
            *subscription = sub;
            return 0;
        }
        for (sua_dialog_rec* d = sub->dialogs; d != nullptr; d = d->next) {
            if (d->id == did) {
                *subscription = sub;
                *dialog = d;
                return 0;
            }
        }
    }
    return -6;
}

}  // namespace

// The returned text belongs to the message's header and must not be freed or used once the message
// is gone.
const char* sua_header_value(const sipc_message_record* message, const char* name) {
    sipc_header_record* header = nullptr;
    if (message == nullptr || sipc_message_find_header(message, name, 0, &header) < 0 ||
        header == nullptr)
        return nullptr;
    return header->value;
}

int sua_out_subscription_new(sua_out_subscription** subscription) {
    return newRecord(subscription);
}

// The transactions are passed to the layer instead of being freed here. The record is not taken
// out of sua.out_subscriptions, so the caller has to unlink it.
void sua_out_subscription_free(sua_out_subscription* subscription) {
    if (subscription == nullptr) return;
    sua_forget_challenge(subscription->subscribe_client);
    sua_dialog_list_free(&subscription->dialogs);
    sua_transaction_to_layer(subscription->subscribe_client);
    // Both fields may name the same transaction, which must be handed over just once.
    if (subscription->second_transaction != subscription->subscribe_client)
        sua_transaction_to_layer(subscription->second_transaction);
    sipc_mem_release(subscription);
}

int sua_out_subscription_dialog_lookup(int id, sua_out_subscription** subscription,
                                       sua_dialog_rec** dialog) {
    return dialogLookup(sua.out_subscriptions, id, subscription, dialog, true);
}

sipc_transaction_record* sua_out_subscription_last_subscribe(sua_out_subscription* subscription,
                                                             sua_dialog_rec* dialog) {
    sipc_transaction_record* found =
        dialog != nullptr ? newestOf(&dialog->client_transactions, "SUBSCRIBE") : nullptr;
    if (found == nullptr && subscription != nullptr) found = subscription->subscribe_client;
    return found;
}

sipc_transaction_record* sua_out_subscription_last_notify(sua_out_subscription*,
                                                          sua_dialog_rec* dialog) {
    return dialog != nullptr ? newestOf(&dialog->server_transactions, "NOTIFY") : nullptr;
}

// The period is never lengthened. From 600, an answer of 300 makes it 300, but 590 is not below
// 585 and changes nothing, as the refresh falls due at 586 anyway. A larger or missing value keeps
// the period too.
int sua_out_subscription_update_interval(sua_out_subscription* subscription,
                                         const sipc_message_record* answer) {
    if (subscription == nullptr || answer == nullptr) return -2;
    const char* text = sua_header_value(answer, "expires");
    if (text == nullptr) return 0;
    const int value = sipc_str_to_int(text);
    // A value the number reader cannot hold reads as -1: it is not an interval.
    if (value == 0)
        subscription->period = 0;
    else if (value > 0 && value < subscription->period - kRefreshMargin)
        subscription->period = value;
    return 0;
}

int sua_out_subscription_due(sua_out_subscription* subscription, sua_dialog_rec* dialog,
                             std::int32_t now) {
    if (subscription == nullptr) return -1;
    auto* newest = dialog != nullptr ? static_cast<sipc_transaction_record*>(
                                           sipc_list_element_at(&dialog->client_transactions, 0))
                                     : nullptr;
    if (newest == nullptr) newest = subscription->subscribe_client;
    if (newest == nullptr) return -1;
    // With a period of 600 the limit is 600 - 14: an age of 585 seconds gives -1 and 586 gives 0,
    // the sign that a refresh is due. A period of 14 or less is due at once.
    return now - newest->created_at >= subscription->period - (kRefreshMargin - 1) ? 0 : -1;
}

int sua_in_subscription_new(sua_in_subscription** subscription,
                            const sipc_message_record* subscribe) {
    *subscription = nullptr;
    // A SUBSCRIBE without a Contact is refused, as it names no target for the NOTIFY requests.
    if (subscribe == nullptr || sipc_list_count(&subscribe->contact_list) <= 0) return -1;
    return newRecord(subscription);
}

void sua_in_subscription_free(sua_in_subscription* subscription) {
    if (subscription == nullptr) return;
    sua_forget_challenge(subscription->subscribe_server);
    sua_dialog_list_free(&subscription->dialogs);
    sua_transaction_to_layer(subscription->subscribe_server);
    sipc_mem_release(subscription);
}

// Own ids are not matched here: an incoming subscription is found only through one of its dialogs.
int sua_in_subscription_dialog_lookup(int did, sua_in_subscription** subscription,
                                      sua_dialog_rec** dialog) {
    return dialogLookup(sua.in_subscriptions, did, subscription, dialog, false);
}

sipc_transaction_record* sua_in_subscription_last_subscribe(sua_in_subscription* subscription,
                                                            sua_dialog_rec* dialog) {
    sipc_transaction_record* found =
        dialog != nullptr ? newestOf(&dialog->server_transactions, "SUBSCRIBE") : nullptr;
    if (found == nullptr && subscription != nullptr) found = subscription->subscribe_server;
    return found;
}

sipc_transaction_record* sua_in_subscription_last_notify(sua_in_subscription*,
                                                         sua_dialog_rec* dialog) {
    return dialog != nullptr ? newestOf(&dialog->client_transactions, "NOTIFY") : nullptr;
}

int sua_in_subscription_set_expiry(sua_in_subscription* subscription,
                                   const sipc_message_record* subscribe) {
    if (subscription == nullptr || subscribe == nullptr) return -1;
    const char* text = sua_header_value(subscribe, "expires");
    // A missing or empty Expires, or one read as negative, becomes 600 seconds, while an explicit
    // 0 is kept and makes the subscription expire at the current second.
    int seconds = text != nullptr && text[0] != '\0' ? sipc_str_to_int(text) : -1;
    if (seconds < 0) seconds = kDefaultInSubscriptionSeconds;
    subscription->expires_at = sua_now_seconds() + seconds;
    return 0;
}

int sua_in_subscription_add_expires(const sua_in_subscription* subscription,
                                    sipc_message_record* message) {
    if (subscription == nullptr || message == nullptr) return -2;
    // The time left is sent, not the time granted: 600 seconds granted with 45 gone give 555, and
    // an expiry already passed gives 0 instead of a negative number.
    const std::int32_t left = subscription->expires_at - sua_now_seconds();
    char text[16];
    std::snprintf(text, sizeof text, "%d", left > 0 ? static_cast<int>(left) : 0);
    return sipc_message_add_header(message, "Expires", text);
}
