// A proxy configuration from a "proxy_<index>" section of an INI store.
#include <stdio.h>

#include "phonecore/ini_store.h"
#include "phonecore/proxies.h"

// Returns null when the section or its reg_proxy is missing, or when the server is refused; the
// other keys fall back to defaults. Index 1 reads section "proxy_1". The caller owns the result,
// which has no line yet: it cannot register until tessivo_core_append_proxy_config sets its lc. An
// identity that does not parse is dropped without failing.
tessivo_proxy_config* tessivo_proxy_config_from_section(const lp_config_store* store, int index) {
    char section[32];
    snprintf(section, sizeof section, "proxy_%i", index);
    if (!lp_config_section_exists(store, section)) return nullptr;
    const char* server = lp_config_string_value(store, section, "reg_proxy", nullptr);
    if (!server) return nullptr;
    tessivo_proxy_config* cfg = tessivo_proxy_config_create(
        server, lp_config_string_value(store, section, "domain_name", nullptr));
    if (!cfg) return nullptr;
    if (const char* identity = lp_config_string_value(store, section, "reg_identity", nullptr))
        tessivo_proxy_config_set_identity(cfg, identity);
    tessivo_proxy_config_set_reg_expires(
        cfg, lp_config_int_value(store, section, "reg_expires", PROXY_DEFAULT_EXPIRES));
    tessivo_proxy_config_set_sendregister(
        cfg, lp_config_int_value(store, section, "reg_sendregister", 0));
    cfg->publish = lp_config_int_value(store, section, "publish", 0);
    return cfg;
}
