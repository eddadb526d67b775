// The OPTIONS keep-alive sent to a proxy configuration's registrar, and the interval of
// the block it was sent for.
#include "phonecore/options_ping.h"

#include "callmgr/flash_config.h"
#include "phonecore/call_headers.h"
#include "phonecore/proxy_config.h"
#include "phonecore/uglib.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipua/sua_message_api.h"
#include "sipua/sua_services.h"

namespace flash = callmgr::flash;

namespace {

// Per line: the proxy block of the configuration pinged last; -1 before the first ping.
int g_pinged_block[MAX_VOIP_PORTS] = {-1, -1};

// Turns an unset configuration text into an empty string, so the request builder and the log
// format get no null pointer from it.
const char* textOr(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

void qlx_tessivo_send_options_ping(TessivoCore* lc, tessivo_proxy_config* cfg) {
    if (lc == nullptr || cfg == nullptr) return;
    const char* identity = textOr(cfg->reg_identity);
    // Held from building the request until it is posted. It is released by hand, so each way out
    // from here on needs its own unlock.
    sua_lock_context();
    sipc_message_record* ping = nullptr;
    if (sua_options_make_request(&ping, identity, identity, textOr(cfg->reg_proxy),
                                 textOr(cfg->domain_name), lc->sip_socket) != 0 ||
        ping == nullptr) {
        sua_unlock_context();
        QLX_SIP_LOG(QLX_LOG_WARNING, "cannot build OPTIONS for %s\n", identity);
        return;
    }
    sipc_message_outbound_set(ping, cfg->outbound_proxy, cfg->outbound_port);
    sipc_message_add_header(ping, "Session-Expires", "200");
    sipc_message_add_header(ping, "Supported", tessivo_supported_value(lc).c_str());
    sipc_message_add_header(ping, "Allow-Events", TESSIVO_ALLOW_EVENTS);
    sipc_message_add_allow(ping, TESSIVO_ALLOW);
    lc->ping_tid = sua_options_post_request(ping);
    sua_unlock_context();
    // Recorded only after posting: a ping that could not be built leaves the earlier block, and
    // with it the interval, in force. The range check protects the per-line array.
    if (lc->chid >= 0 && lc->chid < MAX_VOIP_PORTS) g_pinged_block[lc->chid] = cfg->index;
}

// Returns 0 for a null or out-of-range line and for one with no ping since start or reset.
unsigned qlx_options_ping_interval_ms(const TessivoCore* lc) {
    if (lc == nullptr || lc->chid < 0 || lc->chid >= MAX_VOIP_PORTS) return 0;
    const int block = g_pinged_block[lc->chid];
    if (block < 0) return 0;
    // The configured value is in seconds: 30 gives 30000.
    return flash::read(flash::options_interval, lc->chid, block) * 1000u;
}

// Back to -1, so the interval reads 0 until the next ping is posted.
void qlx_options_ping_reset(const TessivoCore* lc) {
    if (lc != nullptr && lc->chid >= 0 && lc->chid < MAX_VOIP_PORTS) g_pinged_block[lc->chid] = -1;
}
