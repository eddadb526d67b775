// The key tables of the configuration file and the values they fill.
#include "config_keys.h"

#include <cstring>

#include "callmgr/debug_mask.h"

// Builds the key tables that the file reader walks, pairing each key with the storage or function
// its value goes to. The debug table is fixed, while the main table is refilled on each call and
// so picks up the targets bound at that moment. Binding the SIP layer therefore has to come before
// the table is built; until then its keys carry null pointers, which the reader skips.
app_config_values g_app_config;

namespace callmgr {
namespace {

// A copy of the bound pointers; the fields behind them stay the binder's and must remain valid for
// every later reading.
app_config_sip_targets g_sip{};

// Leaves out the terminator ("debug=" gives 6), so the reader compares a prefix and finds the
// value right behind it.
int length(const char* key) {
    return static_cast<int>(std::strlen(key));
}

app_config_entry row(const char* key, void* destination, int type, int maximum = 0) {
    return {key, length(key), destination, nullptr, type, maximum};
}
app_config_entry callbackRow(const char* key, void (*callback)(const char*)) {
    return {key, length(key), nullptr, callback, APP_CONFIG_CALLBACK, 0};
}

}  // namespace

ConfigTable debugConfigTable() {
    static const app_config_entry table[] = {row("debug=", &qlx_debug_mask, APP_CONFIG_UNSIGNED)};
    return {table, 1};
}

ConfigTable mainConfigTable() {
    app_config_values& v = g_app_config;
    // Shared by all calls, so the returned table is rewritten by the next one. Nothing checks n
    // against the size: a new key needs a larger array.
    static app_config_entry table[31];
    int n = 0;
    table[n++] = callbackRow("user_agent=", g_sip.store_user_agent);
    table[n++] = row("ivr_conference=", v.ivr_conference, APP_CONFIG_TEXT, sizeof v.ivr_conference);
    table[n++] = row("ivr_transfer=", g_sip.ivr_transfer, APP_CONFIG_FLAG);
    // The size is written out because only a pointer is known here; sizeof would give the
    // pointer's size.
    table[n++] = row("ivr_blind_transfer=", g_sip.ivr_blind_transfer, APP_CONFIG_TEXT, 20);
    table[n++] = row("ivr_attended_transfer=", g_sip.ivr_attended_transfer, APP_CONFIG_TEXT, 20);
    table[n++] = row("stutter_tone=", &v.stutter_tone, APP_CONFIG_FLAG);
    table[n++] = row("fxo_redial=", &v.fxo_redial, APP_CONFIG_FLAG);
    table[n++] = row("proxy_timeout_count_limit=", &v.proxy_timeout_count_limit, APP_CONFIG_INT);
    table[n++] = row("proxy_timeout_retry_sec=", &v.proxy_timeout_retry_sec, APP_CONFIG_INT);
    table[n++] = row("g711u_wb_pt=", &v.g711u_wb_pt, APP_CONFIG_INT);
    table[n++] = row("g711a_wb_pt=", &v.g711a_wb_pt, APP_CONFIG_INT);
    table[n++] = row("g726_16_pt=", &v.g726_16_pt, APP_CONFIG_INT);
    table[n++] = row("g726_24_pt=", &v.g726_24_pt, APP_CONFIG_INT);
    table[n++] = row("g726_32_pt=", &v.g726_32_pt, APP_CONFIG_INT);
    table[n++] = row("g726_40_pt=", &v.g726_40_pt, APP_CONFIG_INT);
    table[n++] = row("rtp_init=", &v.rtp_init, APP_CONFIG_INT);
    table[n++] = row("seqno=", &v.seqno, APP_CONFIG_UNSIGNED);
    table[n++] = row("ssrc=", &v.ssrc, APP_CONFIG_UNSIGNED);
    table[n++] = row("timestamp=", &v.timestamp, APP_CONFIG_UNSIGNED);
    table[n++] = row("red_demo=", &v.red_demo, APP_CONFIG_INT);
    table[n++] = row("red_audio=", &v.red_audio, APP_CONFIG_INT);
    table[n++] = row("red_rfc2833=", &v.red_rfc2833, APP_CONFIG_INT);
    table[n++] = row("fpp_demo=", &v.fpp_demo, APP_CONFIG_INT);
    // The '=' in the key keeps this row from also taking "fppvbd=" lines.
    table[n++] = row("fpp=", &v.fpp, APP_CONFIG_INT);
    table[n++] = row("fppvbd=", &v.fppvbd, APP_CONFIG_INT);
    table[n++] = row("silence_demo=", &v.silence_demo, APP_CONFIG_INT);
    table[n++] = row("silence_dbov=", &v.silence_dbov, APP_CONFIG_INT);
    table[n++] = row("silence_period=", &v.silence_period, APP_CONFIG_INT);
    table[n++] = row("modem_lec=", &v.modem_lec, APP_CONFIG_FLAG);
    table[n++] = row("ivr_delay=", &v.ivr_delay, APP_CONFIG_INT);
    table[n++] = row("max_strict_delay=", &v.max_strict_delay, APP_CONFIG_INT);
    return {table, n};
}

}  // namespace callmgr

// Null unbinds the layer again.
extern "C" void app_config_bind_sip_layer(const app_config_sip_targets* targets) {
    callmgr::g_sip = targets ? *targets : app_config_sip_targets{};
}

// Flag keys can only set their byte, so without this a flag whose line was removed would stay 1.
extern "C" void app_config_clear(void) {
    std::memset(&g_app_config, 0, sizeof g_app_config);
}
