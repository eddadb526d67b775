/* Voice library interface: the DSP and SLIC operations of the board's libvoiceapi.so.
 *
 * The call manager and the ring test tool drive the unit's telephone lines only through
 * these calls. A line is addressed by its channel `chid` (0 or 1); each channel carries two
 * DSP sessions `sid` (0 and 1). Every call returns 0 on success unless its comment says
 * otherwise.
 *
 * Event polls never block. `vnh_GetFxsEvent` and `vnh_GetFxoEvent` report -1 when nothing
 * is pending (0 is the digit 0); the DSP, RFC 2833 and fax/modem polls report 0.
 *
 * The configuration records below are plain memory handed to the library: integers in the
 * processor's byte order (big-endian on the board), IPv4 addresses in network byte order,
 * IPv6 addresses as 16 raw bytes. The tone record alone holds explicitly big-endian words.
 *
 * On this machine the library is a stand-in that simulates the lines: see the README of
 * platform/voice for how it is scripted and what it records.
 */
#ifndef ONU_VOICEAPI_H
#define ONU_VOICEAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VOICEAPI_BUILD)
#define VNH_API __attribute__((visibility("default")))
#else
#define VNH_API
#endif

/* ---- Feature word ---------------------------------------------------------------------- */

/* Filled by vnh_GetVoIPFeature. Word 0: codec capability bits (bit 0 G.729, bit 1 G.723,
 * bit 2 G.726, bit 9 G.722). Word 1: bits 0-3 and 12 other port kinds, bits 4-8 the number
 * of FXS ports, bits 9-11 the first FXS channel, bits 14-15 the FXO call policy (2: calls
 * admitted during an FXO call), bit 29 hook actions wanted. */
VNH_API extern uint32_t g_VoIP_Feature[2];

#define VNH_VOIP_SLIC_NUM(f) (((f)[1] >> 4) & 0x1fu)
#define VNH_VOIP_SLIC_FIRST(f) (((f)[1] >> 9) & 0x7u)
#define VNH_VOIP_PORT_NUM(f) \
    (((f)[1] & 0xfu) + VNH_VOIP_SLIC_NUM(f) + VNH_VOIP_SLIC_FIRST(f) + (((f)[1] >> 12) & 0x1u))
#define VNH_VOIP_IS_FXS(f, ch)                   \
    ((uint32_t)(ch) >= VNH_VOIP_SLIC_FIRST(f) && \
     (uint32_t)(ch) < VNH_VOIP_SLIC_FIRST(f) + VNH_VOIP_SLIC_NUM(f))
#define VNH_FEATURE_HOOK_ACTIONS 0x20000000u

VNH_API int vnh_GetVoIPFeature(void);

/* ---- Event codes and tones ------------------------------------------------------------- */

enum {
    VNH_EVENT_NONE = -1,
    VNH_FXS_STAR = 10, /* 0-9 digits, 10 '*', 11 '#' */
    VNH_FXS_SHARP = 11,
    VNH_FXS_ON_HOOK = 17,
    VNH_FXS_OFF_HOOK = 18,
    VNH_FXS_FLASH = 19,
    VNH_FXS_PULSE_0 = 30, /* 30-39 pulse digits */
    VNH_FXO_RING_ON = 22,
    VNH_FXO_RING_OFF = 23
};

enum {
    VNH_TONE_CONFIRM = 0,
    VNH_TONE_DIAL = 12,
    VNH_TONE_SPECIAL_DIAL = 13,
    VNH_TONE_VOICEMAIL = 14,
    VNH_TONE_RINGBACK = 16,
    VNH_TONE_BUSY = 17,
    VNH_TONE_STUTTER = 18,
    VNH_TONE_CALL_WAITING = 27,
    VNH_TONE_HOLD = 37,
    VNH_TONE_WARNING = 38,
    VNH_TONE_CUSTOM = 50
};

#define VNH_DAA_FAILURE 255

/* ---- Records --------------------------------------------------------------------------- */

/* RTP session configuration, 92 bytes. */
typedef struct vnh_rtp_config {
    uint32_t chid;
    uint32_t sid;
    uint32_t reserved0;
    uint32_t remIp; /* network byte order, IPv4 only */
    uint16_t remPort;
    uint16_t pad0;
    uint32_t extIp; /* network byte order, IPv4 only */
    uint16_t extPort;
    uint16_t rfc2833_local_pt;
    uint16_t rfc2833_remote_pt;
    uint16_t faxmodem_local_pt;
    uint16_t faxmodem_remote_pt;
    uint16_t red_local_pt;
    uint16_t red_remote_pt;
    uint8_t red_audio_depth;
    uint8_t red_rfc2833_depth;
    uint16_t reserved1;
    uint16_t reserved2;
    uint16_t dsp_initial_values; /* 1: the DSP chooses sequence, SSRC and timestamp */
    uint16_t init_seqno;
    uint32_t init_ssrc;
    uint32_t init_timestamp;
    uint8_t remIp6[16];
    uint8_t extIp6[16];
    uint32_t ipv6;
} vnh_rtp_config_t;

/* RTCP configuration, 68 bytes. */
typedef struct vnh_rtcp_config {
    uint32_t chid;
    uint32_t sid;
    uint32_t remIp;
    uint16_t remPort;
    uint16_t pad0;
    uint32_t extIp;
    uint16_t extPort;
    uint16_t pad1;
    uint32_t interval_ms;
    uint32_t arg;
    uint8_t remIp6[16];
    uint8_t extIp6[16];
    uint32_t ipv6;
} vnh_rtcp_config_t;

/* T.38 UDP configuration, 64 bytes. */
typedef struct vnh_t38_udp_config {
    uint32_t chid;
    uint32_t sid;
    uint32_t reserved0;
    uint32_t remIp;
    uint16_t remPort;
    uint16_t pad0;
    uint32_t extIp;
    uint16_t extPort;
    uint16_t pad1;
    uint8_t remIp6[16];
    uint8_t extIp6[16];
    uint32_t ipv6;
} vnh_t38_udp_config_t;

/* Payload configuration, 88 bytes. */
typedef struct vnh_payload_config {
    uint32_t chid;
    uint32_t sid;
    uint32_t codec_key; /* 110 for T.38 */
    uint32_t codec_key2;
    uint32_t local_pt;
    uint32_t remote_pt;
    int32_t vbd_codec; /* -1: none */
    int32_t vbd_local_pt;
    int32_t vbd_remote_pt;
    uint32_t cfg_c;
    uint32_t frames_per_packet;
    uint32_t frames_per_packet2;
    uint32_t reserved0;
    uint32_t cfg_a;
    uint32_t cfg_b;
    uint32_t cfg_e;
    uint32_t cfg_f;
    uint32_t max_strict_delay;
    uint32_t cfg_g; /* 13 while the call carries fax or modem */
    uint32_t cfg_d;
    uint32_t wb_option;
    uint32_t enable;
} vnh_payload_config_t;

/* T.38 payload configuration, 48 bytes. */
typedef struct vnh_t38_payload_config {
    uint32_t chid;
    uint32_t sid;
    uint32_t setting[9];
    uint32_t version;
} vnh_t38_payload_config_t;

/* One session's media in a conference record, 144 bytes. */
typedef struct vnh_conference_entry {
    uint8_t chid;
    uint8_t sid;
    uint16_t pad0;
    uint32_t remIp;
    uint32_t extIp;
    uint16_t remPort;
    uint16_t extPort;
    uint16_t rfc2833_local_pt;
    uint16_t rfc2833_remote_pt;
    uint16_t faxmodem_local_pt;
    uint16_t faxmodem_remote_pt;
    uint32_t local_pt;
    uint32_t remote_pt;
    uint32_t frames_per_packet;
    uint32_t t38;
    uint32_t codec_key; /* offset 40: the media word of vnh_VoipResourceCheck */
    uint8_t remIp6[16];
    uint8_t extIp6[16];
    uint32_t t38_setting[9];
    uint32_t reserved[7];
    uint32_t ipv6; /* 1: the IPv6 fields hold the addresses */
} vnh_conference_entry_t;

/* Conference record, 292 bytes: on = 1 mixes both sessions, 0 checks or ends. */
typedef struct vnh_conference {
    uint8_t chid;
    uint8_t on;
    uint16_t pad0;
    vnh_conference_entry_t entry[2];
} vnh_conference_t;

/* Country tone record, 1296 bytes: 324 words, each stored big-endian. Word 0 tone type
 * (0 plain, 1 modulated), 1 cadence segment count, 2-10 cadence on/off times in ms,
 * 11 frequency count, 12-15 frequencies in Hz, 16-19 levels, the rest 0. */
typedef struct vnh_tone_record {
    uint8_t word[324][4];
} vnh_tone_record_t;

/* Message-waiting indication record, 424 bytes: five parameters with their texts. */
typedef struct vnh_vmwi_item {
    uint32_t param; /* 11: message waiting */
    char text[80];
} vnh_vmwi_item_t;

typedef struct vnh_vmwi {
    uint8_t chid;
    uint8_t type;
    uint16_t pad0;
    vnh_vmwi_item_t item[5];
} vnh_vmwi_t;

/* RTP and RTCP counters of one session, 80 bytes. */
typedef struct vnh_rtp_statistics {
    uint32_t chid;
    uint32_t tx_packets;
    uint32_t tx_bytes;
    uint32_t rx_packets;
    uint32_t rx_bytes;
    uint32_t lost_packets;
    uint32_t reserved0[4];
    uint32_t discarded_packets; /* offset 40 */
    uint32_t reserved1[3];
    uint16_t jb_overruns;  /* offset 56 */
    uint16_t jb_underruns; /* offset 58 */
    uint32_t max_jitter;   /* offset 60 */
    uint32_t reserved2[3];
    uint32_t max_delay; /* offset 76 */
} vnh_rtp_statistics_t;

/* RTCP quality report of one session, 100 bytes. Loss rates in 1/256, MOS-LQ x 10 where
 * marked. */
typedef struct vnh_rtcp_logger {
    uint32_t chid;
    uint32_t sid;
    uint32_t tx_packets;
    uint32_t reserved0;
    uint8_t tx_loss[4];    /* max, min, avg, cur */
    uint32_t tx_jitter[4]; /* max, min, avg, cur */
    uint16_t tx_rtd[4];    /* round-trip delay, ms */
    uint8_t tx_mos[4];
    uint16_t tx_mos_x10[4];
    uint32_t rx_packets;
    uint32_t reserved1;
    uint8_t rx_loss[4];
    uint32_t rx_jitter[4];
    uint16_t rx_rtd[4];
    uint8_t rx_mos[4];
    uint16_t rx_mos_avg_x10;
    uint16_t pad0;
} vnh_rtcp_logger_t;

/* ---- Events ---------------------------------------------------------------------------- */

VNH_API int vnh_GetFxsEvent(int chid, int* event);
VNH_API int vnh_GetFxoEvent(int chid, int* event);
VNH_API int vnh_GetDspEvent(int chid, int sid, uint32_t* event, uint32_t* payload);
VNH_API int vnh_GetRfc2833RxEvent(int chid, int sid, uint32_t* event);
/* detection: 1 or 2 fax, 3 modem, 5 fax during modem transport; event may be NULL;
 * clear = 1 acknowledges the end of a fax. */
VNH_API int vnh_GetFaxModemEvent(int chid, uint32_t* detection, uint32_t* event, int clear);
VNH_API int vnh_GetFaxEndDetect(int chid, uint32_t* ended);
/* hook_state: 1 off hook, 0 on hook. */
VNH_API int vnh_GetPhoneState(int chid, long* hook_state);
VNH_API int vnh_OnHookAction(int chid);
VNH_API int vnh_OffHookAction(int chid);

/* ---- Line: tones, ring, LED, voice path -------------------------------------------------- */

VNH_API int vnh_SetPlayTone(int chid, int sid, int tone, int play, int dir);
VNH_API int vnh_SetRingFxs(int chid, int ring);
VNH_API int vnh_SetSlicRingCadence(int chid, int on_ms, int off_ms);
/* mode: 0 off, 1 on, 2 blink. */
VNH_API int vnh_SetLedDisplay(int chid, int led, int mode);
VNH_API int vnh_enable_pcm(int chid, int enable);
/* Loops the PCM of chid_a and chid_b in the DSP (enable 1) or ends the loop (0). */
VNH_API int vnh_SetPcmLoopMode(int group, int enable, int chid_a, int chid_b);
/* enable 1 gives sid the voice path, 0 takes it; (chid, 255, 0) frees the channel. */
VNH_API int vnh_SetTranSessionID(int chid, int sid, int enable);
/* state: 0 stopped, 3 sending and receiving. */
VNH_API int vnh_SetRtpSessionState(int chid, int sid, int state);
VNH_API int vnh_SetConference(const vnh_conference_t* conf);
/* Non-zero when the DSP has resources for media word `media` next to what runs. */
VNH_API int vnh_VoipResourceCheck(int chid, uint32_t media);
/* VNH_DAA_FAILURE when the FXO line cannot be seized. */
VNH_API int vnh_DaaOffHook(int chid);
VNH_API int vnh_DaaOnHook(int chid);

/* ---- Set-up ---------------------------------------------------------------------------- */

VNH_API int vnh_InitDsp(int chid);
VNH_API int vnh_SetFlushFifo(int chid);
VNH_API int vnh_SetCountry(int country);
VNH_API int vnh_SetCountryImpedance(int country);
VNH_API int vnh_SetCountryTone(int country);
VNH_API int vnh_SetUpdateTone(int country, int tone, const vnh_tone_record_t* record);
VNH_API int vnh_SetFlashHookTime(int chid, int min_ms, int max_ms, int release_ms);
VNH_API int vnh_SetPulseDigitDet(int chid, int mode, int pause_ms, int break_min, int break_max,
                                 int make_min, int make_max);
VNH_API int vnh_qos_reset_dscp_priority(void);
VNH_API int vnh_QosSetDscpPriority(int dscp, int priority);
VNH_API int vnh_SetRtpDscp(int dscp);
VNH_API int vnh_SetSipDscp(int dscp);
VNH_API int vnh_SetThresholdVadCng(int chid, int sid, int vad_arg3, int vad_arg4, int vad_arg5,
                                   int vad_arg6, int vad_arg7);
VNH_API int vnh_SetDtmfMode(int chid, int mode);
VNH_API int vnh_SetRfc2833PacketInterval(int chid, int sid, int kind, int interval_ms);
VNH_API int vnh_SetG168Lec(int chid, int enable);
VNH_API int vnh_SetVbdEc(int chid, int vbd, int ec_mode, int lec);
VNH_API int vnh_SetEchoTail(int chid, int tail_ms, int nlp, int nlp_attack, int nlp_release,
                            int reserved);
VNH_API int vnh_SetSpkAgc(int chid, int enable, int target);
VNH_API int vnh_SetSpkAgcLvl(int chid, int level);
VNH_API int vnh_SetSpkAgcGup(int chid, int gain);
VNH_API int vnh_SetSpkAgcGdown(int chid, int gain);
VNH_API int vnh_SetMicAgc(int chid, int enable, int target);
VNH_API int vnh_SetMicAgcLvl(int chid, int level);
VNH_API int vnh_SetMicAgcGup(int chid, int gain);
VNH_API int vnh_SetMicAgcGdown(int chid, int gain);
VNH_API int vnh_SetFaxModemDet(int chid, int mode);
VNH_API int vnh_SetAnswerToneDet(int chid, uint32_t mask, int mode, int threshold);
VNH_API int vnh_SetSilenceDetThreshold(int chid, int dbov, int period_ms);
VNH_API int vnh_SetFaxModemRfc2833(int chid, int fax, int modem, int tdd);
VNH_API int vnh_SetVoiceGain(int chid, int spk_gain, int mic_gain);
VNH_API int vnh_SetDtmfCidParam(int chid, int start_digit, int end_digit, int alert, int on_ms,
                                int off_ms, int before_ms, int after_ms);
VNH_API int vnh_SetFskArea(int chid, int area);
VNH_API int vnh_debug(int level);
VNH_API int vnh_VoipOpenTapiDebug(int on);

/* ---- Media, caller ID, status ------------------------------------------------------------ */

VNH_API int vnh_SetRtpConfig(const vnh_rtp_config_t* cfg);
VNH_API int vnh_SetRtcpConfig(const vnh_rtcp_config_t* cfg);
VNH_API int vnh_SetRtpPayloadType(const vnh_payload_config_t* cfg);
VNH_API int vnh_SetT38UdpConfig(const vnh_t38_udp_config_t* cfg);
VNH_API int vnh_SetT38PayloadType(const vnh_t38_payload_config_t* cfg);
VNH_API int vnh_SetRtpRfc2833(int chid, int sid, int digit, int duration_ms);
/* fsk 1 FSK or 0 DTMF; date and name may be NULL; cid_type 1 call waiting (no ring). */
VNH_API int vnh_GenCidAndFxsRing(int chid, int fsk, const char* number, const char* date,
                                 const char* name, int cid_type, int reserved);
/* state: non-zero while a caller ID is being sent, 0 when done. */
VNH_API int vnh_GetFskCidState(int chid, int* state);
VNH_API int vnh_StopCid(int chid, int mode);
VNH_API int vnh_GenFskVmwi(int chid, const vnh_vmwi_t* record, int mode);
VNH_API int vnh_SipInfoPlayTone(int chid, int sid, int event, int duration_ms);
/* reset 1 clears the counters after reading them. */
VNH_API int vnh_GetRtpRtcpStatistics(int chid, int sid, int reset, vnh_rtp_statistics_t* out);
VNH_API int vnh_GetRtcpLogger(int chid, int sid, vnh_rtcp_logger_t* out);
/* The result of a port test: 0 good. */
VNH_API int vnh_GetPortStatus(int port);
VNH_API int vnh_GetPortLinkStatus(int* status);
VNH_API int vnh_SipRegister(int chid, int registered);
/* level: 0 error, 1 warning, 2 other; module such as "SIP". */
/* clang-format off */
VNH_API int vnh_Print(int level, const char *module, const char *text);
/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* ONU_VOICEAPI_H */
