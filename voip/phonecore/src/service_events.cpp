// The user-agent events that are about no call: registration outcomes, answers to the
// OPTIONS keep-alive, subscription events and NOTIFYs, and new incoming subscriptions.
#include <cstring>
#include <string>

#include "callmgr/flash_config.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_ports.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/dispatcher.h"
#include "phonecore/in_dialog.h"
#include "phonecore/options_ping.h"
#include "phonecore/proxies.h"
#include "phonecore/registration_outcome.h"
#include "phonecore/uglib.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipua/sua_events.h"
#include "sipua/sua_message_api.h"
#include "sipua/sua_services.h"

namespace flash = callmgr::flash;

namespace {

// Routes user-agent events that belong to a line and not to a call. The dispatcher at the end
// switches on the event type, and the helpers find the line by the event's id: rid through the
// proxy configurations, tid for OPTIONS pings, sid for subscriptions. The outcome then goes to the
// registration code, a timer or the notify handler. All the line searches share the bound from
// lineCount, and the state they change lives in the caller's array of lines.
constexpr unsigned kRegisterRetryMs = 60000;
constexpr const char* kProfileEvent = "ua-profile;profile-type=user;";

// Takes the smaller of the configured count and the compiled maximum, so a configured 8 with a
// maximum of 4 would scan only 4 entries.
int lineCount() {
    return g_MaxVoIPPorts < MAX_VOIP_PORTS ? g_MaxVoIPPorts : MAX_VOIP_PORTS;
}

// The line whose proxy configurations hold the registration; null when none does.
TessivoCore* lineOfRegistration(TessivoCore* ports, int rid) {
    for (int chid = 0; chid < lineCount(); ++chid) {
        if (tessivo_core_find_proxy_by_rid(&ports[chid], rid) != nullptr) {
            QLX_SIP_LOG(QLX_LOG_INFO, "find lc index %d cfg->rid is %d\n", chid, rid);
            QLX_SIP_LOG(QLX_LOG_INFO, "find lc->chid %d\n", ports[chid].chid);
            return &ports[chid];
        }
    }
    return nullptr;
}

// Null means there is no message or no such header, while a header without a value gives an empty
// text. Callers can therefore compare the result directly after one null check.
const char* headerValue(const sipc_message_record* message, const char* name) {
    sipc_header_record* header = nullptr;
    if (message == nullptr || sipc_message_find_header(message, name, 0, &header) < 0 ||
        header == nullptr)
        return nullptr;
    return header->value != nullptr ? header->value : "";
}

// The state of a Subscription-State value: its token before any parameter.
std::string stateToken(const char* value) {
    // With no semicolon, strcspn gives the full length and the whole value is taken. "active
    // ;expires=600" is cut to "active " and then loses its blank.
    std::string token(value, std::strcspn(value, ";"));
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.pop_back();
    return token;
}

void optionsAnswered(TessivoCore* ports, const sua_event* event) {
    // The outside-request events are not tied to one method, so the original request is checked
    // before the tid is compared with any ping.
    if (event->response == nullptr || event->request == nullptr ||
        event->request->method == nullptr || std::strcmp(event->request->method, "OPTIONS") != 0)
        return;
    QLX_SIP_LOG(QLX_LOG_INFO, "receive OPTIONS response , tid is  %d\n", event->tid);
    for (int chid = 0; chid < lineCount(); ++chid) {
        TessivoCore* lc = &ports[chid];
        // The transaction id ties the answer to the line that sent the ping; an answer matching no
        // line's current ping changes nothing.
        if (lc->ping_tid != event->tid) continue;
        lc->ping_answered = 1;
        // Re-armed with the interval of the block that was pinged (a 4xx is an answer
        // too); a block without interval is not pinged again.
        if (const unsigned interval = qlx_options_ping_interval_ms(lc); interval != 0)
            qlx_timerLaunch(lc->options_ping_timer, interval);
        return;
    }
}

// Handles a NOTIFY on the line's registration subscription. "active" may start a further
// subscription, "terminated" schedules a new registration, and other states such as "pending" are
// only logged. The comparison is case-sensitive.
void regEventNotify(TessivoCore* lc, const sua_event* event) {
    const char* state = headerValue(event->request, "Subscription-State");
    if (state == nullptr) {
        QLX_SIP_LOG(QLX_LOG_INFO, "SUBSCRIPTION_NOTIFY without  Subscription-State hdader\n");
        return;
    }
    const std::string token = stateToken(state);
    if (token == "active") {
        QLX_SIP_LOG(QLX_LOG_INFO, "Subscription-State: active\n");
        const char* package = headerValue(event->request, "Event");
        if (package == nullptr) return;
        QLX_SIP_LOG(QLX_LOG_INFO, "register success,event_hdader->hvalue is %s\n", package);
        // The profile subscription is sent only when the package is exactly "reg", so "reg;id=1"
        // does not trigger it, and only while the subscribe_event setting reads 0. Its lifetime
        // also comes from flash.
        if (std::strcmp(package, "reg") == 0 && flash::read(flash::subscribe_event) == 0)
            qlx_tessivo_core_send_subscribe(
                lc, lc->default_proxy, kProfileEvent,
                static_cast<int>(flash::read(flash::subscribe_expires)));
    } else if (token == "terminated") {
        QLX_SIP_LOG(QLX_LOG_INFO, "Subscription-State: terminated\n");
        QLX_SIP_LOG(QLX_LOG_INFO, "start register_retry_timer 60 s\n");
        // The line's registration state is cleared before the retry timer starts, so that it no
        // longer counts as subscribed or registered during the 60 seconds of waiting.
        lc->initial_subscribe_done = 0;
        if (lc->main_proxy != nullptr) lc->main_proxy->registered = 0;
        qlx_timerLaunch(lc->rerty_register, kRegisterRetryMs);
    } else {
        QLX_SIP_LOG(QLX_LOG_INFO, "[error]Subscription-State: %s\n", state);
    }
}

void subscriptionNotify(TessivoCore* ports, sua_event* event) {
    QLX_SIP_LOG(QLX_LOG_INFO, "SUA_SUBSCRIPTION_NOTIFY\n");
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n TBD need handle Notify \n");
    // The loop does not stop at a match, so several lines holding the same sid would each handle
    // the event. The last branch logs once for each line that does not match, even when another
    // line does.
    for (int chid = 0; chid < lineCount(); ++chid) {
        TessivoCore* lc = &ports[chid];
        // Tested first, so a line whose two ids are equal treats the event as a registration
        // NOTIFY only.
        if (event->sid == lc->reg_sid) {
            regEventNotify(lc, event);
        } else if (event->sid == lc->sid) {
            QLX_SIP_LOG(QLX_LOG_INFO, "SUA_SUBSCRIPTION_NOTIFY[%d]\n", lc->chid);
            qlx_tessivo_notify_rec(lc, -1, event);
        } else {
            QLX_SIP_LOG(QLX_LOG_INFO, "SUBSCRIPTION_NOTIFY unknow event \n");
        }
    }
}

}  // namespace

// Returns 1 when the event type is handled here, even if no line matched or the event was only
// logged, and 0 for null arguments or other types, so the caller can tell what is left to handle.
int tessivo_dispatch_service_event(TessivoCore* ports, sua_event* event) {
    if (ports == nullptr || event == nullptr) return 0;
    switch (event->type) {
        case SUA_REGISTRATION_SUCCESS:
        case SUA_REGISTRATION_FAILURE: {
            TessivoCore* lc = lineOfRegistration(ports, event->rid);
            // A registration id that no line holds still counts as handled.
            if (lc == nullptr) return 1;
            if (event->type == SUA_REGISTRATION_SUCCESS) {
                QLX_SIP_LOG(QLX_LOG_INFO, "SUA_REGISTRATION_SUCCESS\n");
                tessivo_registration_success(lc, event);
            } else {
                QLX_SIP_LOG(QLX_LOG_INFO, "SUA_REGISTRATION_FAILURE\n");
                tessivo_registration_faillure(lc, event);
            }
            return 1;
        }
        case SUA_OUTSIDE_REQUEST_2XX:
        // Success and 4xx share one path because either shows that the far end is reachable.
        case SUA_OUTSIDE_REQUEST_4XX:
            optionsAnswered(ports, event);
            return 1;
        case SUA_SUBSCRIPTION_CLOSED:
            QLX_SIP_LOG(QLX_LOG_INFO, "SUA_SUBSCRIPTION_CLOSED\n");
            return 1;
        case SUA_SUBSCRIPTION_ANSWERED:
            QLX_SIP_LOG(QLX_LOG_INFO, "SUA_SUBSCRIPTION_ANSWERED\n");
            return 1;
        case SUA_SUBSCRIPTION_NOTIFY:
            subscriptionNotify(ports, event);
            return 1;
        case SUA_IN_SUBSCRIPTION_NEW:
            QLX_SIP_LOG(QLX_LOG_INFO, "SUA_IN_SUBSCRIPTION_NEW\n");
            // The answer is posted while the user-agent context is locked; an early return added
            // between these calls would have to unlock it first. New incoming subscriptions are
            // refused with 501, Not Implemented.
            sua_lock_context();
            sua_message_post_answer(event->tid, 501, nullptr);
            sua_unlock_context();
            return 1;
        default:
            return 0;
    }
}
