// Proxy configurations: creating and filling them, storing the account's credentials,
// REGISTER and unregistering, and the line's list and default proxy.
#pragma once

#include "phonecore/line_core.h"
#include "phonecore/proxy_config.h"

// A new configuration for registrar `server` (and `domain` when not empty); null when the
// registrar does not parse.
tessivo_proxy_config* tessivo_proxy_config_create(const char* server, const char* domain);
// Clears the record to its defaults (rid -1, 600 s, empty lists).
void tessivo_proxy_config_init(tessivo_proxy_config* cfg);
// Releases the texts; the record itself is released by the line's release.
void tessivo_proxy_config_destroy(tessivo_proxy_config* cfg);
// 0, or -1 for an empty text or one that does not parse (reg_proxy unchanged).
int tessivo_proxy_config_set_server_addr(tessivo_proxy_config* cfg, const char* server);
void tessivo_proxy_config_set_identity(tessivo_proxy_config* cfg, const char* identity);
void tessivo_proxy_config_set_sendregister(tessivo_proxy_config* cfg, int flag);
// 0 or less stores 600.
void tessivo_proxy_config_set_reg_expires(tessivo_proxy_config* cfg, int seconds);
// Finishes a configuration: NAT contact, credentials, the first REGISTER when it
// registers.
void tessivo_proxy_config_done(tessivo_proxy_config* cfg);
// Sends REGISTER for the configuration from `socket`.
void tessivo_proxy_config_register(tessivo_proxy_config* cfg, int socket);
// REGISTER with period 0, for a configuration that registers and is registered.
void tessivo_proxy_config_send_unregister(tessivo_proxy_config* cfg);
// Resends the registration's REGISTER in a new transaction (registered ones only).
void tessivo_proxy_config_refresh_register(tessivo_proxy_config* cfg);
// REGISTER again for every configuration of the line that registers and has a rid.
void qlx_tessivo_register_all_proxies(TessivoCore* lc);

void tessivo_core_append_proxy_config(TessivoCore* lc, tessivo_proxy_config* cfg);
// Moves it to the removed list, unregisters it and clears the default when it was that.
void tessivo_core_drop_proxy_config(TessivoCore* lc, tessivo_proxy_config* cfg);
// A configuration not in the line's list leaves the line without default proxy.
void tessivo_core_set_default_proxy(TessivoCore* lc, tessivo_proxy_config* cfg);
// The default proxy in *cfg (may be null) and its position in the list; -1 when none.
int tessivo_core_default_proxy_index(TessivoCore* lc, tessivo_proxy_config** cfg);
// The first configuration that registers and has registration id `rid`; null.
tessivo_proxy_config* tessivo_core_find_proxy_by_rid(TessivoCore* lc, int rid);
sipc_list_head* tessivo_core_proxy_list(TessivoCore* lc);

// Creates the line's proxy configurations from its proxy blocks.
void tessivoc_proxy_add(TessivoCore* lc);
