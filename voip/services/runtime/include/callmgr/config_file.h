// The call manager's configuration file "/etc/riroz.avod": key=value lines with the
// settings the configuration segment does not carry (User-Agent text, in-call codes,
// dynamic payload types, RTP start values, trial settings, the start-up debug mask).
//
// app_read_config_file() reads it through a fixed table of keys: at the very start with
// the debug table (only "debug="), and fully at every full initialisation and SIP restart.
// A line matches the first key it starts with; lines that are empty, start with '#' or a
// blank, or match no key are skipped. Values are taken as they stand (no trimming), so a
// file with CR LF line ends gives text values ending in a carriage return. Of a line
// longer than 511 characters, the first 511 count and the rest is dropped.
#pragma once

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Value types of a key.
enum app_config_type {
    APP_CONFIG_INT = 0,       // signed 32-bit
    APP_CONFIG_UNSIGNED = 1,  // unsigned 32-bit
    APP_CONFIG_FLAG = 2,      // byte set to 1 by a non-zero number, left alone by 0
    APP_CONFIG_TEXT = 3,      // text of at most maximum - 1 characters
    APP_CONFIG_CALLBACK = 4,  // a function called with the value
};

// One key of a table.
typedef struct app_config_entry {
    const char* key;  // with its '=', e.g. "user_agent="
    int key_len;      // characters compared: the key's length
    void* destination;
    void (*callback)(const char* value);  // APP_CONFIG_CALLBACK
    int type;
    int maximum;  // APP_CONFIG_TEXT: the destination's size in bytes
} app_config_entry;

// The call manager's values of the file, cleared before each full reading.
typedef struct app_config_values {
    char ivr_conference[20];
    uint8_t stutter_tone;
    uint8_t fxo_redial;
    int32_t proxy_timeout_count_limit;
    int32_t proxy_timeout_retry_sec;
    int32_t g711u_wb_pt;
    int32_t g711a_wb_pt;
    int32_t g726_16_pt;
    int32_t g726_24_pt;
    int32_t g726_32_pt;
    int32_t g726_40_pt;
    int32_t rtp_init;
    uint32_t seqno;
    uint32_t ssrc;
    uint32_t timestamp;
    int32_t red_demo;
    int32_t red_audio;
    int32_t red_rfc2833;
    int32_t fpp_demo;
    int32_t fpp;
    int32_t fppvbd;
    int32_t silence_demo;
    int32_t silence_dbov;
    int32_t silence_period;
    uint8_t modem_lec;
    int32_t ivr_delay;
    int32_t max_strict_delay;
} app_config_values;

extern app_config_values g_app_config;

// Where the file's settings of the SIP user-agent layer go: three fields of its context
// (cleared by its own initialisation) and its User-Agent setter. The user-agent layer
// binds them; while unbound, those keys are skipped.
typedef struct app_config_sip_targets {
    uint8_t* ivr_transfer;
    char* ivr_blind_transfer;     // 20 bytes
    char* ivr_attended_transfer;  // 20 bytes
    void (*store_user_agent)(const char* value);
} app_config_sip_targets;

void app_config_bind_sip_layer(const app_config_sip_targets* targets);

// Reads the file with the debug table (debug_only not 0) or the main table. A missing
// file changes nothing.
void app_read_config_file(int debug_only);

// Empties g_app_config (the full initialisation does it before reading).
void app_config_clear(void);

// Applies the lines of `file` with `table` (for app_read_config_file and tests).
void app_config_read_stream(FILE* file, const app_config_entry* table, int entries);

#ifdef __cplusplus
}
#endif
