// REGISTER of a proxy configuration: the first one and the refreshes of its one
// registration, the unregistering REGISTER and the resend used by the keep-alive.
#include <ctime>

#include "callmgr/flash_config.h"
#include "phonecore/call_headers.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/proxies.h"
#include "phonecore/registration_outcome.h"
#include "phonecore/uglib.h"
#include "sipcore/message.h"
#include "sipua/sua_register_api.h"
#include "sipua/sua_services.h"

namespace flash = callmgr::flash;

namespace {

// REGISTER goes straight to the registrar, not through the outbound proxy.
constexpr uint32_t kRegisterWithoutOutbound = 0x8;

const char* textOr(const char* text) {
    return text != nullptr ? text : "";
}

void setOutbound(sipc_message_record* message, const tessivo_proxy_config* cfg) {
    if ((flash::rfcFlags() & kRegisterWithoutOutbound) != 0) return;
    sipc_message_outbound_set(message, cfg->outbound_proxy, cfg->outbound_port);
}

// The REGISTER of the configuration's registration, under the layer lock: a refresh of
// the registration it already has (the registrar keeps one binding: same Call-ID), or
// the first REGISTER of a new one. Null when nothing is to be sent now.
sipc_message_record* buildRegister(tessivo_proxy_config* cfg, int socket) {
    sipc_message_record* message = nullptr;
    if (cfg->rid > 0 && sua_register_lookup(cfg->rid) != nullptr) {
        const int status = sua_register_make_refresh(cfg->rid, cfg->reg_expires, &message, socket);
        if (status != 0) {
            // -3: the previous REGISTER still runs; its outcome will be reported.
            QLX_SIP_LOG(QLX_LOG_INFO, "REGISTER of rid %d not sent now (%d)\n", cfg->rid, status);
            return nullptr;
        }
        return message;
    }
    const int rid =
        sua_register_make_first(textOr(cfg->reg_identity), textOr(cfg->reg_proxy), cfg->contact,
                                cfg->reg_expires, textOr(cfg->domain_name), &message, socket);
    cfg->rid = rid;
    if (rid <= 0 || message == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "cannot build REGISTER for %s (%d)\n",
                    textOr(cfg->reg_identity), rid);
        sipc_message_destroy(message);
        return nullptr;
    }
    // Refreshes are copies of this first REGISTER and keep its headers.
    tessivo_add_call_headers(message, cfg->lc);
    return message;
}

}  // namespace

void tessivo_proxy_config_register(tessivo_proxy_config* cfg, int socket) {
    if (cfg == nullptr || cfg->lc == nullptr) return;
    TessivoCore* lc = cfg->lc;
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_proxy_config_register reg_identity is %s\n",
                textOr(cfg->reg_identity));
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_proxy_config_register reg_proxy is %s\n",
                textOr(cfg->reg_proxy));
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_proxy_config_register out_socket is %d\n", socket);
    sua_lock_context();
    sipc_message_record* message = buildRegister(cfg, socket);
    if (message == nullptr) {
        sua_unlock_context();
        return;
    }
    setOutbound(message, cfg);
    sua_unlock_context();
    tessivo_update_and_display_registration_status(
        lc, cfg,
        cfg->reg_status == REG_STATUS_REGISTERED ? REG_STATUS_REFRESHING : REG_STATUS_ONGOING);
    tessivo_core_set_use_info_for_stun(lc);
    sua_lock_context();
    message->line = lc->chid;
    const int posted = sua_register_post(cfg->rid, message);
    sua_unlock_context();
    if (posted != 0)
        QLX_SIP_LOG(QLX_LOG_WARNING, "REGISTER of rid %d not sent (%d)\n", cfg->rid, posted);
    cfg->reg_time = std::time(nullptr);
}

void tessivo_proxy_config_send_unregister(tessivo_proxy_config* cfg) {
    if (cfg == nullptr || cfg->lc == nullptr) return;
    if (cfg->reg_sendregister == 0 || cfg->registered == 0) return;
    cfg->commit = 1;
    sua_lock_context();
    sipc_message_record* message = nullptr;
    if (sua_register_make_refresh(cfg->rid, 0, &message, cfg->lc->sip_socket) == 0 &&
        message != nullptr) {
        setOutbound(message, cfg);
        message->line = cfg->lc->chid;
        sua_register_post(cfg->rid, message);
    }
    sua_unlock_context();
}

void tessivo_proxy_config_refresh_register(tessivo_proxy_config* cfg) {
    if (cfg == nullptr || cfg->reg_sendregister == 0 || cfg->registered == 0) return;
    cfg->commit = 1;
    sua_lock_context();
    const int posted = sua_register_post(cfg->rid, nullptr);
    sua_unlock_context();
    if (posted != 0)
        QLX_SIP_LOG(QLX_LOG_WARNING, "REGISTER refresh of rid %d not sent (%d)\n", cfg->rid,
                    posted);
}

void qlx_tessivo_register_all_proxies(TessivoCore* lc) {
    for (int pos = 0; sipc_list_past_end(&lc->proxies, pos) == 0; ++pos) {
        auto* cfg = static_cast<tessivo_proxy_config*>(sipc_list_element_at(&lc->proxies, pos));
        if (cfg->reg_sendregister != 0 && cfg->rid >= 0)
            tessivo_proxy_config_register(cfg, lc->sip_socket);
    }
}
