// The OPTIONS keep-alive to a proxy configuration's registrar.
#pragma once

#include "phonecore/line_core.h"

struct tessivo_proxy_config;

// Sends one OPTIONS ping for `cfg` and stores its transaction id in lc->ping_tid; nothing
// for a null configuration. The caller clears ping_answered and launches the ping timer.
void qlx_tessivo_send_options_ping(TessivoCore* lc, tessivo_proxy_config* cfg);
