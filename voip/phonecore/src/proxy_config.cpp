// A proxy configuration's record: defaults, registrar, identity, period and the
// registering flag.
#include <cstring>

#include "phonecore/proxies.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/name_addr.h"
#include "sipcore/text.h"
#include "sipcore/url.h"

namespace {

// A trial parse only: the parsed URL is cleared again on success and on failure, and the caller
// keeps the text.
bool parsesAsUri(const char* text) {
    sipc_url url;
    sipc_url_reset(&url);
    const int status = sipc_url_parse_text(&url, text);
    sipc_url_clear(&url);
    return status == 0;
}

bool parsesAsNameAddr(const char* text) {
    sipc_name_addr* record = nullptr;
    if (sipc_name_addr_create(&record) != 0) return false;
    const int status = sipc_name_addr_parse_text(record, text);
    sipc_name_addr_destroy(record);
    return status == 0;
}

// Frees the old string and stores a private copy, so the caller keeps ownership of text. Null and
// "" both store null, which lets readers test for a missing value with one null check. Text must
// not be the field's own string, as that is released first.
void replaceText(char** field, const char* text) {
    sipc_mem_release(*field);
    *field = text != nullptr && text[0] != '\0' ? sipc_str_duplicate(text) : nullptr;
}

}  // namespace

// Expects raw memory. The zeroing has to come first, because replaceText releases whatever pointer
// a text field holds.
void tessivo_proxy_config_init(tessivo_proxy_config* cfg) {
    std::memset(cfg, 0, sizeof *cfg);
    // No registration yet: buildRegister refreshes only a rid above 0, and
    // qlx_tessivo_register_all_proxies skips a negative one.
    cfg->rid = -1;
    cfg->reg_expires = PROXY_DEFAULT_EXPIRES;
    sipc_list_reset(&cfg->service_routes);
}

// Frees what the record owns but not the record itself; callers follow with sipc_mem_release.
void tessivo_proxy_config_destroy(tessivo_proxy_config* cfg) {
    if (cfg == nullptr) return;
    replaceText(&cfg->reg_proxy, nullptr);
    replaceText(&cfg->reg_identity, nullptr);
    replaceText(&cfg->domain_name, nullptr);
    sipc_list_clear_free(&cfg->service_routes);
    cfg->reserved = 0;
}

// Returns a record owned by the caller, or null when memory runs out or the server is missing or
// does not parse. An empty domain leaves domain_name null.
tessivo_proxy_config* tessivo_proxy_config_create(const char* server, const char* domain) {
    auto* cfg = static_cast<tessivo_proxy_config*>(sipc_mem_alloc(sizeof(tessivo_proxy_config)));
    if (cfg == nullptr) return nullptr;
    tessivo_proxy_config_init(cfg);
    if (tessivo_proxy_config_set_server_addr(cfg, server) != 0) {
        tessivo_proxy_config_destroy(cfg);
        sipc_mem_release(cfg);
        return nullptr;
    }
    if (domain != nullptr && domain[0] != '\0') replaceText(&cfg->domain_name, domain);
    return cfg;
}

// On -1 the previous registrar is kept, since the text is checked before it replaces anything.
int tessivo_proxy_config_set_server_addr(tessivo_proxy_config* cfg, const char* server) {
    if (server == nullptr || server[0] == '\0') return -1;
    if (!parsesAsUri(server)) {
        qlx_sip_log("proxy", __LINE__, __func__, QLX_LOG_WARNING, "Could not parse %s\n", server);
        return -1;
    }
    replaceText(&cfg->reg_proxy, server);
    return 0;
}

// Null or empty text removes the identity, while text that does not parse leaves the old one in
// place.
void tessivo_proxy_config_set_identity(tessivo_proxy_config* cfg, const char* identity) {
    if (identity != nullptr && identity[0] != '\0' && !parsesAsNameAddr(identity)) {
        qlx_sip_log("proxy", __LINE__, __func__, QLX_LOG_WARNING, "Could not parse %s\n", identity);
        return;
    }
    replaceText(&cfg->reg_identity, identity);
}

void tessivo_proxy_config_set_sendregister(tessivo_proxy_config* cfg, int flag) {
    cfg->reg_sendregister = flag;
}

// Zero or less selects the default period, so this setter cannot ask for an unregister;
// tessivo_proxy_config_send_unregister passes the 0 itself.
void tessivo_proxy_config_set_reg_expires(tessivo_proxy_config* cfg, int seconds) {
    cfg->reg_expires = seconds <= 0 ? PROXY_DEFAULT_EXPIRES : seconds;
}
