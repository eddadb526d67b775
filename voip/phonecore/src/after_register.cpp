// What follows a successful REGISTER: the one subscription of a start (reg event or the
// service profile) and the first OPTIONS keep-alive.
#include <cstring>
#include <string>

#include "callmgr/flash_config.h"
#include "callmgr/timer_table.h"
#include "phonecore/call_headers.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/options_ping.h"
#include "phonecore/proxy_config.h"
#include "phonecore/uglib.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipua/sua_services.h"
#include "sipua/sua_subscription_api.h"

namespace flash = callmgr::flash;

namespace {

// Bits of the low byte of a proxy block's `enable` word.
constexpr uint32_t kSubscribeAfterRegister = 0x4;
constexpr uint32_t kPingAfterRegister = 0x8;
// The global switch for the keep-alive.
constexpr uint32_t kPingAlways = 0x80;
// Multiplier for the configured first-ping delay: a setting of 5 launches the timer with 20000.
constexpr unsigned kFirstPingUnitMs = 4000;

}  // namespace

// Builds the SUBSCRIBE and posts it under one hold of the layer's lock, so every exit after the
// lock is taken must release it. The caller must pass a non-null configuration and event, as both
// are dereferenced unchecked. When no request can be built, both subscription ids of the line keep
// their old values.
void qlx_tessivo_core_send_initial_subscribes(TessivoCore* lc, tessivo_proxy_config* cfg,
                                              const char* event, int expires) {
    const std::string identity = cfg->reg_identity != nullptr ? cfg->reg_identity : "";
    const std::string proxy = cfg->reg_proxy != nullptr ? cfg->reg_proxy : "";
    // Only the exact text "reg" counts; it picks both the accepted body type and the field that
    // receives the id. The service profile event, parameters included, takes the other branch in
    // both places.
    const bool regEvent = std::strcmp(event, "reg") == 0;
    sua_lock_context();
    sipc_message_record* subscribe = nullptr;
    if (sua_subscribe_make_first(&subscribe, identity.c_str(), identity.c_str(), proxy.c_str(),
                                 event, expires, lc->sip_socket) != 0 ||
        subscribe == nullptr) {
        sua_unlock_context();
        return;
    }
    sipc_message_add_accept(subscribe,
                            regEvent ? "application/reginfo+xml" : "application/simserv+xml");
    sipc_message_add_allow(subscribe, TESSIVO_ALLOW);
    sipc_message_add_header(subscribe, "Allow-Events", TESSIVO_ALLOW_EVENTS);
    sipc_message_add_header(subscribe, "P-Preferred-Identity", identity.c_str());
    sipc_message_outbound_set(subscribe, cfg->outbound_proxy, cfg->outbound_port);
    // Without a contact of its own the layer's Contact stays.
    tessivo_replace_contact(subscribe, cfg);
    const int id = sua_subscribe_post_first(subscribe);
    if (regEvent)
        lc->reg_sid = id;
    else
        lc->sid = id;
    sua_unlock_context();
    QLX_SIP_LOG(QLX_LOG_INFO,
                "qlx_tessivo_core_send_initial_subscribes , lc->reg_sid:%d , lc->sid:%d\n",
                lc->reg_sid, lc->sid);
}

// Same request for callers that may have no configuration: null sends nothing. The once-per-start
// flag is neither read nor set here.
void qlx_tessivo_core_send_subscribe(TessivoCore* lc, tessivo_proxy_config* cfg, const char* event,
                                     int expires) {
    if (cfg == nullptr) return;
    qlx_tessivo_core_send_initial_subscribes(lc, cfg, event, expires);
}

void qlx_tessivo_core_after_register(TessivoCore* lc, tessivo_proxy_config* cfg) {
    const int chid = lc->chid;
    // The configuration's index picks the main or backup block, so the two accounts can differ in
    // what follows their registration.
    const uint32_t blockFlags = flash::read(flash::enable, chid, cfg->index) & 0xFF;
    if ((blockFlags & kSubscribeAfterRegister) != 0 && lc->initial_subscribe_done == 0) {
        const uint32_t mode = flash::read(flash::subscribe_event);
        const int expires = static_cast<int>(flash::read(flash::subscribe_expires));
        if (mode == 0 || mode == 1)
            qlx_tessivo_core_send_initial_subscribes(lc, cfg, "reg", expires);
        else if (mode == 2)
            qlx_tessivo_core_send_initial_subscribes(lc, cfg, "ua-profile;profile-type=user;",
                                                     expires);
        // Set whatever the mode, so a later registration sends no second subscription. The flag
        // belongs to the line, which means main and backup share it.
        lc->initial_subscribe_done = 1;
    }
    // An interval of 0 turns the keep-alive off whatever the flags say. Otherwise one switch is
    // enough: block flags 0x04 with the global 0x80 set still ping.
    const uint32_t interval = flash::read(flash::options_interval, chid, cfg->index);
    if (interval != 0 &&
        ((blockFlags & kPingAfterRegister) != 0 || (flash::rfcFlags() & kPingAlways) != 0)) {
        // Cleared before the send, so an answer to an earlier ping cannot count for this one.
        lc->ping_answered = 0;
        qlx_tessivo_send_options_ping(lc, cfg);
        qlx_timerLaunch(lc->options_ping_timer,
                        flash::read(flash::options_first, chid, cfg->index) * kFirstPingUnitMs);
    }
}
