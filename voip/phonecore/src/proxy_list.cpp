// A line's list of proxy configurations: appending, dropping, the default proxy and the
// lookup by registration id.
#include "phonecore/proxies.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"

namespace {

// Compares pointers, not contents, so two configurations with the same registrar stay distinct.
// Gives -1 when cfg is not listed.
int positionOf(sipc_list_head* list, const tessivo_proxy_config* cfg) {
    for (int pos = 0; sipc_list_past_end(list, pos) == 0; ++pos) {
        if (sipc_list_element_at(list, pos) == cfg) return pos;
    }
    return -1;
}

}  // namespace

sipc_list_head* tessivo_core_proxy_list(TessivoCore* lc) {
    return &lc->proxies;
}

// Position -1 appends at the end, which keeps the list in the order of the calls.
void tessivo_core_append_proxy_config(TessivoCore* lc, tessivo_proxy_config* cfg) {
    if (lc == nullptr || cfg == nullptr) return;
    if (sipc_list_insert_at(&lc->proxies, cfg, -1) < 0) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "no memory to keep proxy %s\n",
                    cfg->reg_proxy != nullptr ? cfg->reg_proxy : "");
        return;
    }
    // Set before the finishing step, which returns at once for a configuration without a line.
    cfg->lc = lc;
    tessivo_proxy_config_done(cfg);
}

// Moves a listed configuration to removed_proxies; one that is not in the list is left untouched.
void tessivo_core_drop_proxy_config(TessivoCore* lc, tessivo_proxy_config* cfg) {
    const int pos = positionOf(&lc->proxies, cfg);
    if (pos < 0) return;
    sipc_list_delete_at(&lc->proxies, pos);
    // Needs cfg->lc and its rid, so it runs while the record is intact. It sends nothing unless
    // the configuration is registered and still has its register flag set.
    tessivo_proxy_config_send_unregister(cfg);
    // A dropped configuration is neither the default nor a failover target any more.
    if (lc->default_proxy == cfg) lc->default_proxy = nullptr;
    if (lc->main_proxy == cfg) lc->main_proxy = nullptr;
    if (lc->backup_proxy == cfg) lc->backup_proxy = nullptr;
    if (sipc_list_insert_at(&lc->removed_proxies, cfg, -1) < 0) {
        // Kept nowhere, it would leak.
        tessivo_proxy_config_destroy(cfg);
        sipc_mem_release(cfg);
    }
}

// Null clears the default. An unlisted configuration does the same after a warning, so the
// previous default does not survive a bad call.
void tessivo_core_set_default_proxy(TessivoCore* lc, tessivo_proxy_config* cfg) {
    if (cfg != nullptr && positionOf(&lc->proxies, cfg) < 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "Bad proxy address: it is not in the list !\n");
        cfg = nullptr;
    }
    lc->default_proxy = cfg;
}

// The out parameter may be null when just the index is wanted. Without a default it receives null
// and the result is -1.
int tessivo_core_default_proxy_index(TessivoCore* lc, tessivo_proxy_config** cfg) {
    if (cfg != nullptr) *cfg = lc->default_proxy;
    if (lc->default_proxy == nullptr) return -1;
    return positionOf(&lc->proxies, lc->default_proxy);
}

// Configurations with the register flag off are passed over, so an answer that arrives after
// giveUp has cleared the flag finds no configuration.
tessivo_proxy_config* tessivo_core_find_proxy_by_rid(TessivoCore* lc, int rid) {
    if (lc == nullptr) return nullptr;
    for (int pos = 0; sipc_list_past_end(&lc->proxies, pos) == 0; ++pos) {
        auto* cfg = static_cast<tessivo_proxy_config*>(sipc_list_element_at(&lc->proxies, pos));
        if (cfg->reg_sendregister != 0 && cfg->rid == rid) return cfg;
    }
    return nullptr;
}
