// Life cycle of a line core: construction from the configuration copy with the line's
// DSP set-up, release, the event pump that feeds the user-agent layer's events to the
// dispatcher, NAT and IPv6 settings, and the subscriptions sent after a registration.
#pragma once

#include "phonecore/line_core.h"

struct tessivo_proxy_config;
struct sua_event;

// Fills `lc` for line `chid` of the array `ports` and sets up the line's DSP channel;
// once per line after the SIP layer is up.
void tessivo_core_init(TessivoCore* ports, TessivoCore* lc, int chid);
// Releases what the record owns (proxies, payload list, NAT address, previous calls, call
// logs, the line's dial plan). The current calls are not touched.
void tessivo_core_release(TessivoCore* lc);

// The event pump: while the phone core is ready (g_tessivo_core_ready), hands every queued
// user-agent event to tessivo_core_process_event with the whole `ports` array, then runs
// the layer's periodic actions. Both forms ignore their arguments; the first runs at the
// end of a main-loop pass without text command, the second when the event pipe is
// readable.
void tessivo_core_iterate(TessivoCore* lc, int event);
void qlx_tessivo_core_iterate_sua(void);

// The line's IPv6 use; the setter stores the value when it differs.
int tessivo_core_get_ipv6_use(TessivoCore* lc);
void tessivo_core_set_ipv6_use(TessivoCore* lc, int value);

// Replaces the NAT address: with enable not 0 and an address, use it with `port`;
// otherwise no NAT address.
void tessivo_core_set_nat_address(TessivoCore* lc, const char* address, int port, int enable);
// Drops the NAT address when STUN is not enabled; 0. Called before every outgoing call,
// resume and REGISTER.
int tessivo_core_set_use_info_for_stun(TessivoCore* lc);

// Sends one SUBSCRIBE for `event` through the configuration; the subscription id goes to
// reg_sid for "reg", to sid otherwise.
void qlx_tessivo_core_send_initial_subscribes(TessivoCore* lc, tessivo_proxy_config* cfg,
                                              const char* event, int expires);
// The same, doing nothing for a null configuration.
void qlx_tessivo_core_send_subscribe(TessivoCore* lc, tessivo_proxy_config* cfg, const char* event,
                                     int expires);
// After every successful REGISTER of `cfg`: the first subscription and the first OPTIONS
// keep-alive, as the proxy block asks.
void qlx_tessivo_core_after_register(TessivoCore* lc, tessivo_proxy_config* cfg);

// 1 when the line hosts its three-way conference on the server (fxsport_flag bit 0x10).
int tessivo_line_conference_on_server(int chid);
