// The OPTIONS keep-alive to a proxy configuration's registrar.
#pragma once

#include "phonecore/line_core.h"

struct tessivo_proxy_config;

// Sends one OPTIONS ping for `cfg` and stores its transaction id in lc->ping_tid; nothing
// for a null configuration. The caller clears ping_answered and launches the ping timer.
void qlx_tessivo_send_options_ping(TessivoCore* lc, tessivo_proxy_config* cfg);

// The keep-alive interval of the proxy block whose configuration the line pinged last,
// in milliseconds (its `options_interval` seconds); 0 when the line pinged none or that
// block has no interval. The ping timer is re-armed with it.
unsigned qlx_options_ping_interval_ms(const TessivoCore* lc);

// Forgets the line's last ping (a line core starting anew).
void qlx_options_ping_reset(const TessivoCore* lc);
