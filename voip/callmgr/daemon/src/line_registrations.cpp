// Starting and ending the lines' registrations.
#include "callmgr/line_registrations.h"

#include <cstring>

#include "callmgr/flash_config.h"
#include "callmgr/voip_ports.h"
#include "phonecore/proxies.h"
#include "phonecore/uglib.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipua/sua_register_api.h"
#include "sipua/sua_services.h"

namespace flash = callmgr::flash;

namespace {

// Starts and ends the SIP registrations of each line's main and backup proxy. Both directions read
// the RFC flags from flash, and the failover bit limits them to the main proxy. Starting depends
// on the line having a named interface and an address other than 127.0.0.1. Ending builds a
// register message, adds the headers that the flags and the session timer setting call for, and
// posts it.
constexpr uint32_t kNo100rel = 0x1;
constexpr uint32_t kNoOutboundOnUnregister = 0x8;
constexpr uint32_t kFailover = 0x20;
constexpr const char* kAllowEvents = "dialog, message-summary, refer, reg, ua-profile";
constexpr const char* kAllow =
    "INVITE, ACK, OPTIONS, BYE, CANCEL, UPDATE, INFO, SUBSCRIBE, NOTIFY, MESSAGE, PRACK, REFER";

// The context stays locked from building the message until it is posted, and the early return has
// to unlock as well. If no message can be built, nothing is sent and the caller is not told.
void unregister(TessivoCore& lc, tessivo_proxy_config* cfg, uint32_t flags) {
    sua_lock_context();
    sipc_message_record* message = nullptr;
    if (sua_register_make_refresh(cfg->rid, 0, &message, lc.sip_socket) != 0 ||
        message == nullptr) {
        sua_unlock_context();
        return;
    }
    // The outbound proxy is left out only when kNoOutboundOnUnregister is set without kFailover:
    // flags 0x8 skip it, while 0 and 0x28 both set it.
    if ((flags & kFailover) != 0 || (flags & kNoOutboundOnUnregister) == 0)
        sipc_message_outbound_set(message, cfg->outbound_proxy, cfg->outbound_port);
    const bool sessionTimer =
        flash::read(flash::SessionUpdateTimer, lc.chid, lc.proxy_index == 1 ? 1 : 0) != 0;
    const std::string supported = callmgr::supportedValue(sessionTimer, (flags & kNo100rel) != 0);
    sipc_message_add_header(message, "Supported", supported.c_str());
    sipc_message_add_header(message, "Allow-Events", kAllowEvents);
    sipc_message_add_allow(message, kAllow);
    sua_register_post(cfg->rid, message);
    sua_unlock_context();
}

}  // namespace

namespace callmgr {

// The second flag works in reverse: true leaves "100rel" out. With a session timer and no100rel
// false the result is "eventlist, replaces, tdialog, timer, 100rel".
std::string supportedValue(bool sessionTimer, bool no100rel) {
    std::string value = "eventlist, replaces, tdialog";
    if (sessionTimer) value += ", timer";
    if (!no100rel) value += ", 100rel";
    return value;
}

}  // namespace callmgr

void qlx_tessivo_register_init(TessivoCore* ports) {
    const bool failover = (flash::rfcFlags() & kFailover) != 0;
    for (int line = 0; line < g_MaxVoIPPorts; ++line) {
        TessivoCore& lc = ports[line];
        // Under failover the backup slot is made null, so the null check in the loop skips it.
        tessivo_proxy_config* const slots[2] = {lc.main_proxy,
                                                failover ? nullptr : lc.backup_proxy};
        for (int slot = 0; slot < 2; ++slot) {
            tessivo_proxy_config* cfg = slots[slot];
            if (cfg == nullptr) continue;
            QLX_SIP_LOG(QLX_LOG_INFO, "%s  [port%d] [proxy%d]\n", __func__, line, slot);
            // Both conditions must hold: an interface name alone is not enough while the line is
            // still bound to loopback.
            if (lc.current_voip_interface[0] != '\0' &&
                std::strcmp(lc.bound_voip_ipaddress, "127.0.0.1") != 0) {
                QLX_SIP_LOG(QLX_LOG_INFO, "interface get ip send register\n");
                tessivo_proxy_config_set_sendregister(cfg, 1);
                tessivo_proxy_config_register(cfg, lc.sip_socket);
            } else {
                QLX_SIP_LOG(QLX_LOG_INFO,
                            "send register fail: interface length 0 or ip =127.0.0.1\n");
                QLX_SIP_LOG(QLX_LOG_INFO, "current_voip_interface is [%s]\n",
                            lc.current_voip_interface);
                QLX_SIP_LOG(QLX_LOG_INFO, "bound_voip_ipaddress is [%s]\n",
                            lc.bound_voip_ipaddress);
                // Switched off explicitly, so that an earlier 1 does not remain on a line that has
                // no usable address.
                tessivo_proxy_config_set_sendregister(cfg, 0);
            }
        }
    }
}

void qlx_tessivo_unregister_init(TessivoCore* ports) {
    const uint32_t flags = flash::rfcFlags();
    const bool failover = (flags & kFailover) != 0;
    for (int line = 0; line < g_MaxVoIPPorts; ++line) {
        TessivoCore& lc = ports[line];
        // Under failover the main proxy is unregistered whatever its registered field says;
        // otherwise only slots whose field is exactly 1 get a message.
        if (failover) {
            if (lc.main_proxy == nullptr) continue;
            QLX_SIP_LOG(QLX_LOG_INFO, "qlx_tessivo_unregister_init %d\n", line);
            unregister(lc, lc.main_proxy, flags);
            continue;
        }
        tessivo_proxy_config* const slots[2] = {lc.main_proxy, lc.backup_proxy};
        for (int slot = 0; slot < 2; ++slot) {
            tessivo_proxy_config* cfg = slots[slot];
            if (cfg == nullptr || cfg->registered != 1) continue;
            QLX_SIP_LOG(QLX_LOG_INFO, "qlx_tessivo_unregister_init port %d proxy %d\n", line, slot);
            unregister(lc, cfg, flags);
        }
    }
}
