// The registration's two per-line timers: the retry after a failed registration, and the
// OPTIONS keep-alive with its failover between the main and the backup registrar.
#include "phonecore/registration_timers.h"

#include <cstdio>

#include "callmgr/flash_config.h"
#include "callmgr/line_cores.h"
#include "callmgr/timer_table.h"
#include "phonecore/options_ping.h"
#include "phonecore/proxies.h"
#include "phonecore/uglib.h"

namespace flash = callmgr::flash;

namespace {

constexpr uint32_t kFailover = 0x20;
constexpr unsigned kRetryMainMs = 5000;

TessivoCore* lineCore(int chid) {
    return chid >= 0 && chid < MAX_VOIP_PORTS ? &ports[chid] : nullptr;
}

void registerIfDown(TessivoCore* lc, tessivo_proxy_config* cfg) {
    if (cfg == nullptr || cfg->registered != 0) return;
    tessivo_proxy_config_set_sendregister(cfg, 1);
    tessivo_proxy_config_register(cfg, lc->sip_socket);
}

// Pings `cfg` and re-arms the keep-alive with the interval of its block; a block without
// interval is not pinged again.
void pingAgain(TessivoCore* lc, tessivo_proxy_config* cfg) {
    if (cfg == nullptr) return;
    lc->ping_answered = 0;
    qlx_tessivo_send_options_ping(lc, cfg);
    if (const unsigned interval = qlx_options_ping_interval_ms(lc); interval != 0)
        qlx_timerLaunch(lc->options_ping_timer, interval);
}

void failoverPing(TessivoCore* lc, tessivo_proxy_config* cfg) {
    if (lc->ping_answered == 1) {
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n Option_Next_Ping \n");
        pingAgain(lc, cfg);
        return;
    }
    if (lc->ping_answered != 0 || cfg == nullptr) return;
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_options_ping_timeout proxy index is proxy->index %d\n",
                cfg->index);
    if (cfg->index != 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n options to second proxy fail \n");
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n retry main proxy after 5s\n");
        qlx_timerLaunch(lc->rerty_register, kRetryMainMs);
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "main proxy options fail \n");
    tessivo_proxy_config* backup = lc->backup_proxy;
    if (backup == nullptr || backup->registered != 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "qlx_options_ping_timeout only main proxy,retry to main proxy\n");
        tessivo_proxy_config_refresh_register(cfg);
        return;
    }
    std::printf("qlx_options_ping_timeout try to second proxy ");
    tessivo_core_set_default_proxy(lc, backup);
    tessivo_proxy_config_set_sendregister(backup, 1);
    tessivo_proxy_config_register(backup, lc->sip_socket);
}

void normalPing(TessivoCore* lc) {
    if (lc->ping_answered == 1) {
        for (tessivo_proxy_config* cfg : {lc->main_proxy, lc->backup_proxy}) {
            if (cfg != nullptr && cfg->registered != 0) pingAgain(lc, cfg);
        }
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n OPTION send fail, proxy no response ,register again!\n");
    // A configuration that gave up registering waits for its retry timer instead.
    for (tessivo_proxy_config* cfg : {lc->main_proxy, lc->backup_proxy}) {
        if (cfg != nullptr && cfg->reg_sendregister != 0)
            tessivo_proxy_config_register(cfg, lc->sip_socket);
    }
}

}  // namespace

int rerty_register(int chid) {
    QLX_SIP_LOG(QLX_LOG_INFO, "rerty_register %d\n", chid);
    TessivoCore* lc = lineCore(chid);
    if (lc == nullptr) return 0;
    tessivo_proxy_config* main = lc->main_proxy;
    const bool failover = (flash::rfcFlags() & kFailover) != 0;
    // A line that moved to the backup because the main's keep-alive went unanswered still
    // counts the main as registered; the retry registers it all the same, or the line would
    // never come back to it (nor leave a backup that is silent too).
    if (failover && main != nullptr && main->registered != 0 && lc->backup_proxy != nullptr &&
        lc->default_proxy == lc->backup_proxy) {
        tessivo_proxy_config_set_sendregister(main, 1);
        tessivo_proxy_config_register(main, lc->sip_socket);
        return 0;
    }
    registerIfDown(lc, main);
    if (!failover) registerIfDown(lc, lc->backup_proxy);
    return 0;
}

int qlx_options_ping_timeout(int chid) {
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_options_ping_timeout nport is %d\n", chid);
    TessivoCore* lc = lineCore(chid);
    if (lc == nullptr) return 0;
    tessivo_proxy_config* cfg = nullptr;
    tessivo_core_default_proxy_index(lc, &cfg);
    if ((flash::rfcFlags() & kFailover) != 0)
        failoverPing(lc, cfg);
    else
        normalPing(lc);
    return 0;
}
