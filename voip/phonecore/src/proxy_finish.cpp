// Finishing a proxy configuration once it is in its line's list: the Contact that names
// the line's NAT address, the account's credentials in the user-agent layer and the
// first REGISTER.
#include <cstdio>
#include <cstring>

#include "callmgr/flash_config.h"
#include "phonecore/credentials.h"
#include "phonecore/proxies.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/name_addr.h"
#include "sipcore/url.h"

namespace flash = callmgr::flash;

namespace {

// The identity with the NAT address and port as URI host and port, into cfg->contact; a
// contact that would not fit is left out (the user-agent layer then writes its own).
void setNatContact(tessivo_proxy_config* cfg, const TessivoCore* lc) {
    sipc_name_addr* identity = nullptr;
    if (sipc_name_addr_create(&identity) != 0) return;
    char* text = nullptr;
    if (sipc_name_addr_parse_text(identity, cfg->reg_identity) == 0 &&
        std::strlen(lc->nat_address) < SIPC_URL_HOST_SIZE) {
        sipc_url* url = sipc_name_addr_url_get(identity);
        sipc_url_host_set(url, lc->nat_address);
        char port[16];
        std::snprintf(port, sizeof port, "%d", lc->nat_port);
        sipc_url_port_set(url, port);
        sipc_name_addr_format(identity, &text);
    }
    sipc_name_addr_destroy(identity);
    if (text != nullptr && std::strlen(text) < sizeof cfg->contact) {
        std::strcpy(cfg->contact, text);
        QLX_SIP_LOG(QLX_LOG_INFO, "obj->contact: %s\n", cfg->contact);
    } else {
        QLX_SIP_LOG(QLX_LOG_WARNING, "no NAT contact for %s\n", cfg->reg_identity);
    }
    sipc_mem_release(text);
}

}  // namespace

void tessivo_proxy_config_done(tessivo_proxy_config* cfg) {
    if (cfg == nullptr || cfg->lc == nullptr) return;
    TessivoCore* lc = cfg->lc;
    if (cfg->reg_identity == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "no identity in register\n");
        return;
    }
    if (lc->use_nat_address != 0 && lc->nat_address != nullptr) setNatContact(cfg, lc);
    if (tessivo_store_proxy_credentials(lc->chid, cfg->index, nullptr) != 0)
        QLX_SIP_LOG(QLX_LOG_WARNING, "sua_add_authentication_info failed");
    if (cfg->reg_sendregister != 0) tessivo_proxy_config_register(cfg, lc->sip_socket);
}
