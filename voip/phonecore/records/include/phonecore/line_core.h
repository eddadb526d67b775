// The line core TessivoCore: everything the phone core keeps for one analogue line
// (called `lc` throughout the phone core and the call manager).
//
// Each line (chid 0 or 1) owns one record of the process-wide array `ports`
// (callmgr/line_cores.h). A line has two SIP sessions (ssid 0 and 1) and a third call
// slot for the call to a conference server, which shares DSP session 0; every
// per-session table below has one entry per call slot. The record is plain data: the call
// manager clears it with memset before each full initialisation. Owned texts are released
// by tessivo_core_release().
#pragma once

#include <stdint.h>
#include <sys/time.h>

#include "sipcore/list.h"

struct tessivo_call;
struct tessivo_proxy_config;
struct media_profile;

// Lines of the unit at most.
constexpr int MAX_VOIP_PORTS = 2;
// SIP sessions of a line (ssid 0 and 1).
constexpr int TESSIVO_SESSIONS = 2;
// Call slots of a line: sessions 0 and 1 and the conference-server call.
constexpr int TESSIVO_CALL_SLOTS = 3;
// The call slot of the conference-server call.
constexpr int TESSIVO_CONFERENCE_SLOT = 2;

// The DSP session that carries call slot `ssid`: the conference-server call shares DSP
// session 0 with session 0, so slots 0 and 2 give 0, slot 1 gives 1.
constexpr int tessivo_dsp_session(int ssid) {
    return ssid == 1 ? 1 : 0;
}
// Dial buffers and the command text, NUL included.
constexpr int TESSIVO_DIAL_SIZE = 100;
constexpr int TESSIVO_COMMAND_SIZE = 100;
// Interface name and address texts, NUL included.
constexpr int TESSIVO_INTERFACE_SIZE = 128;
// Call-log entries kept per line.
constexpr int TESSIVO_MAX_CALL_LOGS = 15;
// Hot-line delay in seconds after start.
constexpr int TESSIVO_HOTLINE_TIMEOUT = 5;

// One-shot bits of TessivoCore::fxsfeatureFlags set by feature codes and the line logic.
enum tessivo_fxs_feature_flag {
    FXS_FLASH_KEY_WINDOW = 0x1,      // a flash opened the flash-key window
    FXS_ONE_SHOT_CID_HIDDEN = 0x2,   // hide the caller ID of the next call
    FXS_ONE_SHOT_CID_DISPLAY = 0x4,  // show it although the line hides it by default
    FXS_SPECIAL_CONDITION = 0x8,     // special-condition dial tone
    FXS_CALLS_JOINED = 0x20,         // a flash feature switched or joined calls
    FXS_MCID_REQUESTED = 0x40,       // malicious call identification requested
    FXS_MESSAGE_WAITING = 0x80,      // voicemail dial tone
};

struct TessivoCore {
    TessivoCore* ports;  // the array this record belongs to
    int chid;
    double bandwidth;   // link bandwidth in bit/s
    char* nat_address;  // owned; advertised in SDP instead of the interface address
    int nat_port;
    int nat_media_port[TESSIVO_CALL_SLOTS];  // never written: 0
    int use_nat_address;
    int connection_type;             // index into the bandwidth table; 4 after init
    sipc_list_head proxies;          // tessivo_proxy_config*, owned
    sipc_list_head removed_proxies;  // tessivo_proxy_config*, taken out of use
    int dtmf_mode;                   // 0 RFC 2833 through the DSP, 1 SIP INFO, other: in-band only
    uint16_t dtmf_pt;                // telephone-event payload type offered
    uint16_t vbd_pt;                 // V.152 voice-band data payload type; 0: off
    int vbd_codec;                   // 8 PCMA, other PCMU; -1: off
    uint16_t red_pt;                 // RFC 2198 redundancy payload type (96..127); 0: off
    int red_primary_pt;              // payload type under redundancy; -1: off
    int ipv6;
    int call_waiting;
    int t38_enabled;
    int t38_port;
    // T.38 values handed unchanged to the DSP.
    int t38_setting1;
    uint16_t t38_setting2;
    uint8_t t38_setting3;
    uint8_t t38_setting4;
    int t38_setting5;
    uint8_t t38_setting6;
    uint8_t t38_setting7;
    int t38_setting8;
    uint8_t t38_setting9;
    uint16_t rtp_base_port;  // session 0; session 1 uses it + 2
    // DSP media settings copied from the line record.
    uint8_t vad_arg3;
    uint8_t vad_arg4_set;
    uint8_t vad_arg4;
    uint8_t vad_arg5;
    uint8_t vad_arg6;
    int16_t vad_arg7;
    uint8_t pt_cfg_a;
    uint8_t pt_cfg_b;
    uint8_t rtcp_interval;  // seconds; 0 disables RTCP
    uint8_t rtcp_arg;
    uint8_t pt_cfg_c;
    uint8_t ilbc_mode20;
    uint8_t speex_mode;
    uint8_t pt_cfg_d;
    uint8_t wb_mode_set[4];  // the line's G.711.1 mode set; 0: no mode
    uint8_t pt_cfg_e;
    uint8_t pt_cfg_f;
    uint8_t pt_cfg_g;
    int max_strict_delay;
    const uint8_t* codec_frames;  // per-codec packetization bytes of the line record
    sipc_list_head payloads;      // payload_desc* of the shared profile, in preference order
    tessivo_proxy_config* main_proxy;
    tessivo_proxy_config* backup_proxy;
    int proxy_index;  // proxy block in use: 0 main, 1 backup
    tessivo_proxy_config* default_proxy;
    int ringing[TESSIVO_CALL_SLOTS];
    tessivo_call* call[TESSIVO_CALL_SLOTS];
    tessivo_call* previous_call[TESSIVO_CALL_SLOTS];  // in state LCStateEnded
    sipc_list_head call_logs;                         // tessivo_call_log*, oldest first
    int max_call_logs;
    int missed_calls;
    int stream_running[TESSIVO_CALL_SLOTS];  // the DSP RTP session of the slot runs
    media_profile* local_profile;
    uint16_t caller_id_mode;            // bits 0-2 == 4: DTMF caller ID; bit 3: DTMF end digit
    int8_t caller_id_digits;            // DTMF caller ID: bits 0-1 start digit, bits 2-3 end digit
    int dial_state;                     // pending-dial flag, reset with the dial buffers
    char dial_code[TESSIVO_DIAL_SIZE];  // feature-code digits being collected
    int dial_code_len;
    int dial_data_index;                // length of dial_data
    char dial_data[TESSIVO_DIAL_SIZE];  // dialled number
    timeval off_hook_start;
    int fxsfeatureFlags;  // tessivo_fxs_feature_flag bits and the call manager's own
    // Timer ids of the call manager's timer table.
    int offhook_dialtimeout;
    int timeout_playbusytone;
    int dial_interval_timeout;
    int fxs_flashkeytimeout;
    int stop_alltone;
    int rerty_register;
    int line_test_timer;
    char* command_text;  // the line's command text, set by the main loop
    int initial_subscribe_done;
    int sid;      // subscription id of the service ("ua-profile") subscription
    int reg_sid;  // subscription id of the "reg" subscription
    int ping_tid;
    int options_ping_timer;
    int hotline_timer;
    int hotline_timeout;  // seconds
    int ping_answered;
    int no_answer_timer;
    int no_answer_time;    // seconds before an unanswered incoming call is forwarded
    int dial_short_timer;  // dial-plan short timer, seconds
    char bound_voip_ipaddress[TESSIVO_INTERFACE_SIZE];
    char current_voip_interface[TESSIVO_INTERFACE_SIZE];
    int interface_override;
    int sip_socket;  // listening socket of the line's VoIP interface
};
