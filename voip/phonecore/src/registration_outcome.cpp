// What the registrar answered to a REGISTER: the configuration's state, the retry or the
// failover between the main and the backup registrar, alarms and published status.
#include "phonecore/registration_outcome.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "callmgr/line_state_share.h"
#include "callmgr/timer_table.h"
#include "phonecore/authentication.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/proxies.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/text.h"
#include "sipua/sua_events.h"
#include "sipua/sua_register_api.h"
#include "sipua/sua_services.h"
#include "voiceapi.h"

namespace flash = callmgr::flash;

namespace {

// Main/backup failover: only the main registrar registers; the backup takes over when it
// fails.
constexpr uint32_t kFailover = 0x20;
// Used both when the line has no retry interval and as the wait before the main registrar is tried
// again after the backup has registered.
constexpr unsigned kMainRetryMs = 60000;
// OMCI voice-server status values of a failure.
constexpr int kOmciTimeout = 6;
// Reported for a 401 or 407 that ends in giving up; 403, 405 and other answered failures report
// kOmciRefused.
constexpr int kOmciAuthFailed = 5;
constexpr int kOmciRefused = 7;

bool failoverMode() {
    return (flash::rfcFlags() & kFailover) != 0;
}

// The value of the first extension header of that name as a number; -1 when there is
// none or it is no number.
long headerNumber(const sipc_message_record* message, const char* name) {
    sipc_header_record* header = nullptr;
    if (message == nullptr || sipc_message_find_header(message, name, 0, &header) < 0 ||
        header == nullptr || header->value == nullptr)
        return -1;
    char* end = nullptr;
    const long value = std::strtol(header->value, &end, 10);
    // strtol leaves end at the start when it reads no digits, so "abc" gives -1. Trailing text is
    // ignored: "3600 s" gives 3600.
    return end != header->value ? value : -1;
}

// An answer without service routes leaves the stored ones as they are; otherwise the new set
// replaces the old one completely. The configuration owns its copies, so they outlast the answer.
void keepServiceRoutes(tessivo_proxy_config* cfg, const sipc_message_record* answer) {
    if (answer == nullptr || sipc_list_count(&answer->service_route_list) <= 0) return;
    sipc_list_clear_free(&cfg->service_routes);
    for (int pos = 0; sipc_list_past_end(&answer->service_route_list, pos) == 0; ++pos) {
        auto* route =
            static_cast<sipc_text_value*>(sipc_list_element_at(&answer->service_route_list, pos));
        char* copy = route != nullptr ? sipc_str_duplicate(route->value) : nullptr;
        // A copy that the list could not take has no other owner and is released here.
        if (copy != nullptr && sipc_list_insert_at(&cfg->service_routes, copy, -1) < 0)
            sipc_mem_release(copy);
    }
}

// Seconds until rerty_register tries again after a failure; a block without the setting
// waits as long as the log says.
unsigned retryDelayMs(const TessivoCore* lc) {
    // Block 0 is read whichever registrar failed, so main and backup share one interval. The
    // result is in milliseconds: 30 gives 30000, and 0 gives 60000.
    const uint32_t seconds = flash::read(flash::reg_retry_interval, lc->chid, 0);
    return seconds != 0 ? seconds * 1000u : kMainRetryMs;
}

// The configuration stops registering and its registration is gone; then the main
// registrar is tried again later, or the backup takes over at once.
void giveUp(TessivoCore* lc, tessivo_proxy_config* cfg) {
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n disable register bit\n");
    // From here on tessivo_core_find_proxy_by_rid no longer returns this configuration, until
    // something sets the flag again.
    tessivo_proxy_config_set_sendregister(cfg, 0);
    sua_lock_context();
    sua_register_delete(cfg->rid);
    sua_unlock_context();
    tessivo_proxy_config* backup = lc->backup_proxy;
    // True only when the main registrar failed and a backup exists that is not registered. A
    // failing backup has index 1 and therefore goes to the retry timer, not back to itself.
    const bool backupFree = cfg->index == 0 && backup != nullptr && backup->registered == 0;
    if (!backupFree) {
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n retry main proxy after 60s\n");
        qlx_timerLaunch(lc->rerty_register, retryDelayMs(lc));
    } else if (failoverMode()) {
        QLX_SIP_LOG(QLX_LOG_INFO, "try to second proxy \n");
        tessivo_core_set_default_proxy(lc, backup);
        // The flag must be on before the REGISTER goes out, or the answer could not be matched to
        // the backup by its rid.
        tessivo_proxy_config_set_sendregister(backup, 1);
        tessivo_proxy_config_register(backup, lc->sip_socket);
    } else {
        qlx_timerLaunch(lc->rerty_register, retryDelayMs(lc));
    }
}

// Serves two cases: no response at all, and a response whose reason phrase is empty. Both raise
// the timeout alarm and give up the registration.
void timedOut(TessivoCore* lc, tessivo_proxy_config* cfg) {
    cfg->registered = 0;
    QLX_SIP_LOG(QLX_LOG_INFO, "Register no response timeout , proxy index %d\n", cfg->index);
    regfail_alarm_omci(REG_ALARM_TIMEOUT, lc->chid);
    UpdateOmciVoiceServerStatus(lc->chid, kOmciTimeout);
    giveUp(lc, cfg);
}

// The status code after a failure answered with `status`.
int failedWith(TessivoCore* lc, tessivo_proxy_config* cfg, sua_event* event, int status) {
    const int chid = lc->chid;
    switch (status) {
        case 401:
        case 407:
            tessivo_register_authentication_required(lc, event);
            // auth_failed is read after the authentication call. 0 means the exchange is still
            // going on, 1 raises the alarm and gives up, and any other value reports failure
            // without a further alarm or retry.
            if (cfg->auth_failed == 0) return REG_STATUS_CHALLENGED;
            if (cfg->auth_failed != 1) return REG_STATUS_FAILED;
            regfail_alarm_omci(REG_ALARM_FAILURE_RESPONSE, chid);
            UpdateOmciVoiceServerStatus(chid, kOmciAuthFailed);
            giveUp(lc, cfg);
            return REG_STATUS_FAILED;
        case 403:
            // reg_status is read before giveUp and before the caller publishes the new code, so it
            // still tells whether a challenge came just before. A 403 after a challenge counts as
            // an authentication alarm.
            regfail_alarm_omci(cfg->reg_status == REG_STATUS_CHALLENGED
                                   ? REG_ALARM_AUTHENTICATION
                                   : REG_ALARM_FAILURE_RESPONSE,
                               chid);
            UpdateOmciVoiceServerStatus(chid, kOmciRefused);
            giveUp(lc, cfg);
            return REG_STATUS_FAILED;
        case 405:
            // Unlike 403, this stops for good: the pending retry is cancelled, the registration is
            // deleted, and neither a new timer nor the backup is started.
            qlx_timerCancel(lc->rerty_register);
            cfg->registered = 0;
            sua_lock_context();
            sua_register_delete(cfg->rid);
            sua_unlock_context();
            tessivo_proxy_config_set_sendregister(cfg, 0);
            voip_line_state_share_id_set(chid, VOIP_LS_REGISTRATION_FAILURES, nullptr);
            regfail_alarm_omci(REG_ALARM_FAILURE_RESPONSE, chid);
            UpdateOmciVoiceServerStatus(chid, kOmciRefused);
            return REG_STATUS_FAILED;
        case 423: {
            const long minimum = headerNumber(event->response, "Min-Expires");
            if (minimum <= 0) return REG_STATUS_FAILED;
            // The registrar found the period too short, so its minimum becomes the new one: with
            // Min-Expires 1800, the next REGISTER that buildRegister makes asks for 1800. Without
            // a positive number the period stays and the result is a failure.
            cfg->reg_expires = static_cast<int>(minimum);
            return REG_STATUS_CHALLENGED;
        }
        default:
            cfg->registered = 0;
            // An empty reason phrase is treated like no answer and gives up the registration. A
            // status such as 500 with a reason only raises the alarm; the register flag stays on
            // and no retry timer is started here.
            if (event->response->reason == nullptr || event->response->reason[0] == '\0') {
                timedOut(lc, cfg);
                return REG_STATUS_FAILED;
            }
            regfail_alarm_omci(REG_ALARM_FAILURE_RESPONSE, chid);
            UpdateOmciVoiceServerStatus(chid, kOmciRefused);
            return REG_STATUS_FAILED;
    }
}

}  // namespace

void tessivo_registration_success(TessivoCore* lc, sua_event* event) {
    tessivo_proxy_config* cfg = tessivo_core_find_proxy_by_rid(lc, event->rid);
    if (cfg == nullptr) {
        std::fprintf(stderr, "%s:%i- assertioncfg != NULLfailed\n", "registration", __LINE__);
        return;
    }
    keepServiceRoutes(cfg, event->response);
    // The period comes from the request that was answered, which tells an unregister (0) from a
    // registration. A missing or unreadable header gives -1 and is also taken as not registered.
    const long expires = headerNumber(event->request, "Expires");
    if (expires <= 0) {
        cfg->registered = 0;
        tessivo_update_and_display_registration_status(lc, cfg, REG_STATUS_NOT_REGISTERED);
        vnh_SipRegister(lc->chid, 0);
        UpdateLed(lc);
        return;
    }
    cfg->registered = 1;
    // Reset on success, so a later challenge starts with a clean count.
    cfg->auth_failed = 0;
    regfail_alarm_omci(REG_ALARM_NONE, lc->chid);
    tessivo_update_and_display_registration_status(lc, cfg, REG_STATUS_REGISTERED);
    if (cfg->index == 1) {
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n this is backup proxy \n");
        // The main registrar is tried again after a while.
        if (failoverMode()) qlx_timerLaunch(lc->rerty_register, kMainRetryMs);
    } else {
        tessivo_proxy_config* backup = lc->backup_proxy;
        // The main registrar is back, so the backup's registration is withdrawn; the retry timer
        // is then no longer needed.
        if (failoverMode() && backup != nullptr && backup->registered != 0)
            tessivo_proxy_config_send_unregister(backup);
        qlx_timerCancel(lc->rerty_register);
    }
    // With proxy_index 0 and no default, a registered backup becomes the default; when the main
    // registrar registers later, its index matches and it takes over.
    if (lc->proxy_index == cfg->index || lc->default_proxy == nullptr)
        tessivo_core_set_default_proxy(lc, cfg);
    qlx_tessivo_core_after_register(lc, cfg);
    vnh_SipRegister(lc->chid, 1);
    UpdateLed(lc);
}

void tessivo_registration_faillure(TessivoCore* lc, sua_event* event) {
    QLX_SIP_LOG(QLX_LOG_INFO,
                "\n.........tessivo_registration_faillure...chid %d .ev->rid %d ....\n", lc->chid,
                event->rid);
    tessivo_proxy_config* cfg = tessivo_core_find_proxy_by_rid(lc, event->rid);
    if (cfg == nullptr) {
        QLX_SIP_LOG(QLX_LOG_INFO, "cfg is null \n");
        return;
    }
    // Stays as it is for a missing response, since timedOut returns no code of its own.
    int code = REG_STATUS_FAILED;
    if (event->response == nullptr) {
        timedOut(lc, cfg);
    } else {
        QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_registration_faillure status_code is %d\n",
                    event->response->status);
        code = failedWith(lc, cfg, event, event->response->status);
    }
    // Published after the failure handling, because failedWith still compares the old reg_status.
    tessivo_update_and_display_registration_status(lc, cfg, code);
    UpdateLed(lc);
}
