// The periodic pass: automatic retries and refreshes of calls, subscriptions,
// notifications, registrations and publications, all from stored times.
#include "sipua/sua_periodic.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_insubscription_api.h"
#include "sipua/sua_records.h"
#include "sipua/sua_register_api.h"
#include "sipua/sua_request_bound.h"
#include "sipua/sua_services.h"
#include "sipua/sua_subscription_api.h"
#include "sua_call_watch.h"
#include "sua_header_texts.h"
#include "sua_internal.h"
#include "sua_layer_list.h"

namespace {

// Walks the layer's calls, subscriptions, registrations and publications and decides from the age
// and answer of their latest transaction whether to send again. The clock is read once per pass
// and handed to each walk, so all ages in it share one moment. Retries after a challenge are
// counted on the record and stop at SUA_MAX_AUTO_RETRIES, while refreshes due by age are not
// counted. sua_automatic_refresh is a narrower pass over subscriptions and registrations, and
// sua_register_force_refresh makes registrations look old so that a later pass sends them.
constexpr const char* kTraceSource = "sua_periodic";
// Age in seconds after which a publication, and in the automatic pass a registration, is sent
// again however long its period. With a period of 3600 the nine-tenths rule alone would wait until
// 3241.
constexpr int kOldRefreshAge = 900;

// Covers INVITE and non-INVITE client transactions; a server transaction never counts as done.
bool done(const sipc_transaction_record* transaction) {
    const int state = transaction->state;
    return state == ICT_COMPLETED || state == ICT_TERMINATED || state == NICT_COMPLETED ||
           state == NICT_TERMINATED;
}

bool challenged(int status) {
    return status == 401 || status == 407;
}

// Seconds since the transaction was created, not since its answer came.
std::int32_t ageOf(const sipc_transaction_record* transaction, std::int32_t now) {
    return now - transaction->created_at;
}

// A client transaction whose answer may be retried now: done, young enough, request
// and answer kept.
constexpr int kAlternativeService = 380;

// The null test comes first, so callers may pass a missing transaction straight in.
bool retryable(const sipc_transaction_record* transaction, std::int32_t now) {
    return transaction != nullptr && done(transaction) &&
           ageOf(transaction, now) < SUA_RETRY_WINDOW && transaction->request != nullptr &&
           transaction->last_response != nullptr;
}

// Null when the dialog has sent nothing; callers then fall back to the transaction that opened the
// dialog, or skip it.
sipc_transaction_record* newestSent(sua_dialog_rec* dialog) {
    return static_cast<sipc_transaction_record*>(
        sipc_list_element_at(&dialog->client_transactions, 0));
}

void retryCall(sua_call_rec* call, sua_dialog_rec* dialog, sipc_transaction_record* transaction,
               const char* failure) {
    if (sua_call_retry_request(call, dialog, transaction) != 0) SIPC_TRACE(2, "%s", failure);
}

const char* failureText(int status) {
    if (status == 422) return "sua: could not clone msg for updating Session-Expires\n";
    if (status >= 300 && status <= 399) return "sua: could not clone msg for redirection\n";
    return "sua: could not clone msg for authentication\n";
}

// Retries a call request after 3xx (uncounted), 401, 407 or 422 (counted in *retries).
// True when the answer was one of those (retried or not).
bool retryCallAnswer(sua_call_rec* call, sua_dialog_rec* dialog,
                     sipc_transaction_record* transaction, int* retries) {
    const int status = sipc_transaction_response_status(transaction);
    if (status >= 300 && status <= 399) {
        // A 380 names a service to use instead, not a place to call: the phone core fails
        // the call, and following the Contact would place a call nobody dialled.
        if (status != kAlternativeService)
            retryCall(call, dialog, transaction, failureText(status));
        return true;
    }
    // False tells the caller the answer needs no retry, so the session timer may be looked at
    // instead.
    if (!challenged(status) && status != 422) return false;
    // The count goes up before the attempt, so a failed attempt uses one up too. At the limit
    // nothing is sent, but the answer still counts as handled.
    if (*retries < SUA_MAX_AUTO_RETRIES) {
        ++*retries;
        retryCall(call, dialog, transaction, failureText(status));
    }
    return true;
}

// A session refresh: a re-INVITE or UPDATE that names a Session-Expires.
bool isRefresh(const sipc_transaction_record* transaction) {
    const sipc_message_record* request = transaction != nullptr ? transaction->request : nullptr;
    if (request == nullptr || request->method == nullptr) return false;
    if (std::strcmp(request->method, "INVITE") != 0 && std::strcmp(request->method, "UPDATE") != 0)
        return false;
    // "x" is the compact form of the Session-Expires header, so both spellings are looked for.
    return sua_header_value(request, "session-expires") != nullptr ||
           sua_header_value(request, "x") != nullptr;
}

bool sendRefresh(sua_dialog_rec* dialog) {
    sipc_message_record* request = nullptr;
    // The dialog settles which method carries the refresh; both builders work from the dialog id.
    const int built = dialog->refresh_by_invite != 0 ? sua_call_build_reinvite(dialog->id, &request)
                                                     : sua_call_build_update(dialog->id, &request);
    if (built != 0 || request == nullptr) return false;
    char value[32];
    // An interval of 1800 gives "1800;refresher=uac", which keeps the refreshing on this side.
    std::snprintf(value, sizeof value, "%i;refresher=uac", dialog->session_interval);
    sipc_message_add_header(request, "Session-Expires", value);
    sipc_message_add_header(request, "Supported", sua_texts::kSupported);
    sua_texts::addAllowHeaders(request);
    return sua_call_post_request(dialog->id, request) == 0;
}

// The session timer of a dialog this side refreshes: a refresh when less than half the
// interval is left, and a failed refresh sent again shortly after. The next interval
// counts from the moment of the refresh.
void refreshSession(sua_dialog_rec* dialog, std::int32_t now) {
    // A refresher of 0 means this side refreshes; without a positive interval there is no session
    // timer to serve.
    if (dialog->refresher != 0 || dialog->session_interval <= 0 || dialog->id <= 0) return;
    const int interval = dialog->session_interval;
    const std::int32_t expires = dialog->session_start + interval;
    // Past its end the session is no longer refreshed from here.
    if (now > expires) return;
    const sipc_transaction_record* last = newestSent(dialog);
    const bool refreshing = isRefresh(last);
    // A refresh still waiting for its answer blocks another, so two never overlap.
    if (refreshing && !done(last)) return;
    // With an interval of 1800 started at 1000, the session ends at 2800 and a refresh is due from
    // 1901, when 899 seconds are left.
    bool due = expires - now < interval / 2;
    // Early in the interval only a failed refresh is sent again. The creation time shows it
    // belongs to the present interval, a status of 0 counts as failure like 300 and above, and the
    // delay keeps passes from repeating it at once.
    if (!due && refreshing && last->created_at >= dialog->session_start &&
        (sipc_transaction_response_status(last) == 0 ||
         sipc_transaction_response_status(last) >= 300) &&
        ageOf(last, now) >= SUA_REFRESH_RETRY_DELAY && dialog->retries < SUA_MAX_AUTO_RETRIES) {
        ++dialog->retries;
        due = true;
    }
    // The start moves only when the refresh was sent, so a failed send leaves the old deadline in
    // force.
    if (due && sendRefresh(dialog)) dialog->session_start = now;
}

void callActions(sua_call_rec* call, std::int32_t now) {
    sua_dialog_rec* first = call->dialogs;
    // Before a dialog is set up, the call's own INVITE is retried and counted on the call. The
    // first dialog record may be null here.
    if (call->id > 0 && (first == nullptr || first->dialog == nullptr) &&
        retryable(call->invite_client, now))
        retryCallAnswer(call, first, call->invite_client, &call->retries);
    for (sua_dialog_rec *dialog = call->dialogs, *next = nullptr; dialog != nullptr;
         dialog = next) {
        // A retry of the call's INVITE frees the dialog it was made for: the next one is
        // taken first.
        next = dialog->next;
        if (dialog->dialog == nullptr) continue;
        sipc_transaction_record* last = newestSent(dialog);
        // A dialog that has sent nothing itself is judged by the INVITE that opened it.
        if (last == nullptr) last = call->invite_client;
        // After a retry the dialog may be gone, so it must not reach the session timer below.
        if (retryable(last, now) && retryCallAnswer(call, dialog, last, &dialog->retries)) continue;
        refreshSession(dialog, now);
    }
}

// Only a call with a client transaction or a session this side refreshes can have work
// here: those the watch knows of are taken in list order, as a walk would.
void calls(std::int32_t now) {
    // Static so that its storage is reused from pass to pass; the watch supplies the contents each
    // time. If the watch cannot answer, the whole list is walked.
    static std::vector<sua_call_rec*> some;
    if (sua_call_watch_periodic_calls(sua.calls, &some)) {
        for (sua_call_rec* call : some) callActions(call, now);
        return;
    }
    for (sua_call_rec* call = sua.calls; call != nullptr; call = call->next) callActions(call, now);
}

void outgoingSubscriptions(std::int32_t now) {
    for (sua_out_subscription* sub = sua.out_subscriptions; sub != nullptr;) {
        // A retry may end the subscription; the next one is taken first.
        sua_out_subscription* next = sub->next;
        sipc_transaction_record* subscribe = sub->subscribe_client;
        // Without a dialog the first SUBSCRIBE is retried and counted on the subscription. Here
        // 423, an expiry too short for the server, is retried as well as a challenge.
        if (sub->id > 0 && sub->dialogs == nullptr && retryable(subscribe, now)) {
            const int status = sipc_transaction_response_status(subscribe);
            if ((challenged(status) || status == 423) && sub->retries < SUA_MAX_AUTO_RETRIES) {
                ++sub->retries;
                if (sua_subscribe_retry(sub, nullptr, subscribe) != 0)
                    SIPC_TRACE(2, "sua: could not clone msg for authentication\n");
            }
        }
        for (sua_dialog_rec* dialog = sub->dialogs; dialog != nullptr; dialog = dialog->next) {
            if (dialog->dialog == nullptr || dialog->id <= 0) continue;
            sipc_transaction_record* last = newestSent(dialog);
            if (last == nullptr) last = subscribe;
            if (last == nullptr || !done(last)) continue;
            // A challenge is answered first, and the refresh is weighed only if no retry applies.
            // With a period of 600 the refresh goes out from age 541, and a period of 0 is never
            // refreshed.
            if (retryable(last, now) && challenged(sipc_transaction_response_status(last)) &&
                dialog->retries < SUA_MAX_AUTO_RETRIES) {
                ++dialog->retries;
                if (sua_subscribe_retry(sub, dialog, last) != 0)
                    SIPC_TRACE(2, "sua: could not clone suscbribe for authentication\n");
            } else if (sub->period != 0 && ageOf(last, now) > sub->period - sub->period / 10) {
                if (sua_subscribe_send_refresh(sub, dialog, last) != 0)
                    SIPC_TRACE(2, "sua: could not clone subscribe for refresh\n");
            }
        }
        sub = next;
    }
}

void notifications(std::int32_t now) {
    for (sua_in_subscription* sub = sua.in_subscriptions; sub != nullptr; sub = sub->next) {
        for (sua_dialog_rec* dialog = sub->dialogs; dialog != nullptr; dialog = dialog->next) {
            if (dialog->dialog == nullptr || dialog->id <= 0) continue;
            sipc_transaction_record* last = newestSent(dialog);
            // A NOTIFY is only repeated with credentials; these subscriptions have no refresh of
            // their own here.
            if (!retryable(last, now) || !challenged(sipc_transaction_response_status(last)) ||
                dialog->retries >= SUA_MAX_AUTO_RETRIES)
                continue;
            ++dialog->retries;
            if (sua_insubscription_retry_with_credentials(sub, dialog, last) != 0)
                SIPC_TRACE(2, "sua: could not clone notify for authentication\n");
        }
    }
}

void registrations(std::int32_t now) {
    for (sua_reg_rec* reg = sua.registrations; reg != nullptr; reg = reg->next) {
        sipc_transaction_record* last = reg->last_transaction;
        if (reg->id <= 0 || last == nullptr || !done(last)) continue;
        const int period = reg->period;
        const std::int32_t age = ageOf(last, now);
        const int status = sipc_transaction_response_status(last);
        bool send = false;
        // A quick retry applies only in the first half of the period. With a period of 60, a
        // challenge at age 31 falls to the refresh rule below and leaves the count alone.
        if (age < SUA_RETRY_WINDOW && (challenged(status) || status == 423) &&
            reg->retries < SUA_MAX_AUTO_RETRIES && !(period != 0 && age > period / 2)) {
            ++reg->retries;
            send = true;
        } else if (period != 0) {
            // With a period of 3600 a good registration is renewed from age 1801. One without a
            // 2xx, including no answer at all, is sent again as soon as the retry window has
            // passed.
            send = age > period / 2 || age > period - period / 10 ||
                   (age >= SUA_RETRY_WINDOW + 1 && (status < 200 || status > 299));
        }
        if (send && sua_register_post(reg->id, nullptr) != 0)
            SIPC_TRACE(2, "sua: could not send REGISTER again\n");
    }
}

void publications(std::int32_t now) {
    for (sua_pub_rec* pub = sua.publications; pub != nullptr; pub = pub->next) {
        sipc_transaction_record* last = pub->last_transaction;
        if (last == nullptr || !done(last)) continue;
        const int period = pub->period;
        const std::int32_t age = ageOf(last, now);
        const int status = sipc_transaction_response_status(last);
        // Age is tested before the answer, so an old publication is refreshed whatever its status:
        // from 541 with a period of 600, from 901 with one of 3600.
        if (period != 0 && (age >= kOldRefreshAge + 1 || age > period - period / 10)) {
            // The address of the record's pointer is passed, so the callee can put the new
            // transaction in the old one's place.
            sua_publish_refresh(&pub->last_transaction);
        } else if (age < SUA_RETRY_WINDOW && challenged(status)) {
            // At the limit a challenged publication is left alone until it is older than the retry
            // window.
            if (pub->retries < SUA_MAX_AUTO_RETRIES) {
                ++pub->retries;
                sua_transaction_retry_with_auth(&pub->last_transaction);
            }
        } else if (status == 412 || status == 423) {
            sua_publish_refresh(&pub->last_transaction);
        } else if (period != 0 && age >= SUA_RETRY_WINDOW + 1 && age <= kOldRefreshAge &&
                   (status < 200 || status > 299)) {
            sua_publish_refresh(&pub->last_transaction);
        }
    }
}

}  // namespace

void sua_periodic_actions() {
    const std::int32_t now = sua_now_seconds();
    calls(now);
    outgoingSubscriptions(now);
    notifications(now);
    registrations(now);
    publications(now);
    sua_heap_give_back();
}

// Sends only what is due by age or failed: it neither looks for challenges nor touches the retry
// counts.
void sua_automatic_refresh() {
    const std::int32_t now = sua_now_seconds();
    for (sua_out_subscription* sub = sua.out_subscriptions; sub != nullptr; sub = sub->next) {
        for (sua_dialog_rec* dialog = sub->dialogs; dialog != nullptr; dialog = dialog->next) {
            if (dialog->dialog == nullptr || dialog->id <= 0) continue;
            sipc_transaction_record* last = newestSent(dialog);
            // Until the dialog has sent a SUBSCRIBE of its own, the age runs from the one that
            // opened it.
            if (last == nullptr) last = sub->subscribe_client;
            if (last == nullptr || sub->period == 0 || !done(last)) continue;
            if (ageOf(last, now) > sub->period - sub->period / 10 &&
                sua_subscribe_send_refresh(sub, dialog, last) != 0)
                SIPC_TRACE(2, "sua: could not send subscribe for refresh\n");
        }
    }
    for (sua_reg_rec* reg = sua.registrations; reg != nullptr; reg = reg->next) {
        sipc_transaction_record* last = reg->last_transaction;
        if (reg->id <= 0 || reg->period == 0 || last == nullptr || !done(last)) continue;
        const std::int32_t age = ageOf(last, now);
        const int status = sipc_transaction_response_status(last);
        // Later than the periodic pass for short periods: 600 is due from 541 here, against 301
        // there. A period of 3600 is due from 901.
        if (age > kOldRefreshAge || age > reg->period - reg->period / 10 ||
            (age > SUA_RETRY_WINDOW && (status < 200 || status > 299)))
            sua_register_post(reg->id, nullptr);
    }
}

void sua_register_force_refresh() {
    bool changed = false;
    for (sua_reg_rec* reg = sua.registrations; reg != nullptr; reg = reg->next) {
        if (reg->id <= 0 || reg->last_transaction == nullptr) continue;
        // Moving the creation time back by a whole period makes the age at least that period,
        // beyond the half that the periodic pass waits for. A period of 0 changes nothing.
        reg->last_transaction->created_at -= reg->period;
        // The stored time was changed behind the layer's back, so it is told to look at this
        // transaction again.
        sua_layer_recheck(reg->last_transaction);
        changed = true;
    }
    // One wake-up serves all the registrations, and none is sent if nothing was aged.
    if (changed) sua_wakeup();
}
