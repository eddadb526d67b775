// A line's proxy configurations built from the main and backup proxy blocks of its line
// record: registrar URI, outbound proxy, identity and period.
#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/flash_config.h"
#include "phonecore/proxies.h"
#include "phonecore/uglib.h"
#include "sipcore/default_port.h"

namespace flash = callmgr::flash;

namespace {

constexpr const char* kFile = "commands";
// With this flag set, even the default port is written into the registrar URI.
constexpr uint32_t kIpv6 = 0x2000000;
// Lets a block that has neither an outbound proxy nor a domain still use its registrar as the
// outbound proxy.
constexpr uint32_t kOutboundIsRegistrar = 0x8000000;
constexpr uint32_t kDefaultSipPort = SIPC_DEFAULT_PORT;

std::string blockText(const flash::Field& field, int chid, int block) {
    return std::string(flash::readText(field, chid, block));
}

// Text too long for the field is cut to size - 1 characters and still terminated. Going through
// "%s" keeps a percent sign in a configured name from being read as a format.
void copyBounded(char* field, std::size_t size, const std::string& text) {
    std::snprintf(field, size, "%s", text.c_str());
}

// The configuration of block `block`; false when its registrar does not parse (the
// caller then stops).
bool addBlock(TessivoCore* lc, int block) {
    const int chid = lc->chid;
    const uint32_t enable = flash::read(flash::enable, chid, block);
    qlx_sip_log(kFile, 82, __func__, QLX_LOG_INFO,
                "%s [chid =%d] [proxy_index =%d] [proxy->enable =%d]  \n", "tessivoc_proxy_add",
                chid, block, static_cast<int>(enable));
    std::printf("aa tessivoc_proxy_add index %d\n", block);
    std::printf("proxy->enable is %d\n", static_cast<int>(enable));
    // A disabled block counts as success, so a disabled main proxy does not keep the backup from
    // being added. Bit 0 alone decides: 3 is enabled, 2 is not.
    if ((enable & 1) == 0) return true;

    const std::string host = blockText(flash::host, chid, block);
    const std::string domain = blockText(flash::domain, chid, block);
    const uint32_t port = flash::read(flash::port, chid, block);
    const std::string portText = std::to_string(port);
    const bool ipv6 = (flash::rfcFlags() & kIpv6) != 0;
    // Without the IPv6 flag, host "reg" on the default port stays "reg", while port 7000 gives
    // "reg:7000".
    const std::string registrar = !ipv6 && port == kDefaultSipPort ? host : host + ":" + portText;
    tessivo_proxy_config* cfg =
        tessivo_proxy_config_create(("sip:" + registrar).c_str(), domain.c_str());
    if (cfg == nullptr) {
        std::printf("Invalid sip address.");
        return false;
    }
    cfg->index = block;

    if (flash::read(flash::outbound_enable, chid, block) != 0) {
        copyBounded(cfg->outbound_proxy, sizeof cfg->outbound_proxy,
                    blockText(flash::outbound_host, chid, block));
        cfg->outbound_port = static_cast<int>(flash::read(flash::outbound_port, chid, block));
    } else {
        cfg->outbound_port = 0;
        // With a domain set, the identity carries the domain instead of the registrar host, so
        // requests are pointed at the registrar here. Otherwise outbound_proxy stays empty, as the
        // zeroed record left it.
        if (!domain.empty() || (flash::rfcFlags() & kOutboundIsRegistrar) != 0) {
            copyBounded(cfg->outbound_proxy, sizeof cfg->outbound_proxy, host);
            cfg->outbound_port = static_cast<int>(port);
        }
    }

    std::string proxyDomain = domain.empty() ? host : domain;
    if (port != kDefaultSipPort) proxyDomain += ":" + portText;
    qlx_sip_log(kFile, 157, __func__, QLX_LOG_INFO, "%s(%d) domain_name=%s\n", "tessivoc_proxy_add",
                157, domain.c_str());
    qlx_sip_log(kFile, 158, __func__, QLX_LOG_INFO, "%s(%d) proxy_domain_name=%s\n",
                "tessivoc_proxy_add", 158, proxyDomain.c_str());

    const std::string user = blockText(flash::user, chid, block);
    const std::string display = blockText(flash::display_name, chid, block);
    // User "100", domain "d", port 7000 and display name "Desk" give "Desk" <sip:100@d:7000>.
    // Without a user the "100@" part goes; without a display name the bare URI is the identity.
    const std::string uri = user.empty() ? "sip:" + proxyDomain : "sip:" + user + "@" + proxyDomain;
    const std::string identity = display.empty() ? uri : "\"" + display + "\" <" + uri + ">";
    tessivo_proxy_config_set_identity(cfg, identity.c_str());
    // Must be cleared before the append below, because tessivo_proxy_config_done sends a REGISTER
    // at once when the flag is set.
    tessivo_proxy_config_set_sendregister(cfg, 0);
    tessivo_proxy_config_set_reg_expires(
        cfg, static_cast<int>(flash::read(flash::reg_expires, chid, block)));
    // Index, identity and period have to be in place by now: appending runs
    // tessivo_proxy_config_done, which stops without an identity and stores the credentials under
    // cfg->index.
    tessivo_core_append_proxy_config(lc, cfg);
    qlx_sip_log(kFile, 183, __func__, QLX_LOG_INFO, "Proxy %s added.\n", registrar.c_str());
    if (block == 0)
        lc->main_proxy = cfg;
    else
        lc->backup_proxy = cfg;
    return true;
}

}  // namespace

// Adds the blocks in order, main first. A block that fails ends the loop, so a bad main registrar
// also leaves out the backup, and proxy_index keeps its previous value.
void tessivoc_proxy_add(TessivoCore* lc) {
    for (int block = 0; block < flash::kProxiesPerLine; ++block) {
        if (!addBlock(lc, block)) return;
    }
    lc->proxy_index = static_cast<int>(flash::read(flash::default_proxy, lc->chid));
}
