// Compile-time check that the records keep the byte layout the callers fill by offset.
#include <cstddef>

#include "voiceapi.h"

// Stops the build when a record's size or a checked field's position changes; no code is
// generated. The checks come in groups, one record type after another. A size check alone would
// miss two equal fields that swap places, and an offset check alone would miss bytes added at the
// end, so most groups use both.
static_assert(sizeof(vnh_rtp_config_t) == 92);
static_assert(offsetof(vnh_rtp_config_t, remPort) == 16);
static_assert(offsetof(vnh_rtp_config_t, extIp) == 20);
static_assert(offsetof(vnh_rtp_config_t, rfc2833_local_pt) == 26);
static_assert(offsetof(vnh_rtp_config_t, red_audio_depth) == 38);
static_assert(offsetof(vnh_rtp_config_t, dsp_initial_values) == 44);
static_assert(offsetof(vnh_rtp_config_t, init_ssrc) == 48);
// remIp6 at 56 and ipv6 at 88 leave 32 bytes between them, the room of two 16-byte IPv6 addresses.
// The RTCP record (32 to 64) and the T.38 record (28 to 60) keep the same gap.
static_assert(offsetof(vnh_rtp_config_t, remIp6) == 56);
static_assert(offsetof(vnh_rtp_config_t, ipv6) == 88);

static_assert(sizeof(vnh_rtcp_config_t) == 68);
static_assert(offsetof(vnh_rtcp_config_t, extPort) == 20);
static_assert(offsetof(vnh_rtcp_config_t, interval_ms) == 24);
static_assert(offsetof(vnh_rtcp_config_t, remIp6) == 32);
static_assert(offsetof(vnh_rtcp_config_t, ipv6) == 64);

static_assert(sizeof(vnh_t38_udp_config_t) == 64);
static_assert(offsetof(vnh_t38_udp_config_t, extPort) == 24);
static_assert(offsetof(vnh_t38_udp_config_t, remIp6) == 28);
static_assert(offsetof(vnh_t38_udp_config_t, ipv6) == 60);

static_assert(sizeof(vnh_payload_config_t) == 88);
static_assert(offsetof(vnh_payload_config_t, cfg_g) == 72);
static_assert(offsetof(vnh_payload_config_t, enable) == 84);
static_assert(sizeof(vnh_t38_payload_config_t) == 48);
static_assert(offsetof(vnh_t38_payload_config_t, version) == 44);

static_assert(sizeof(vnh_conference_entry_t) == 144);
static_assert(offsetof(vnh_conference_entry_t, codec_key) == 40);
static_assert(offsetof(vnh_conference_entry_t, ipv6) == 140);
static_assert(sizeof(vnh_conference_t) == 292);
static_assert(offsetof(vnh_conference_t, entry) == 4);
// The second entry starts at 4 + 144 = 148 and ends at 148 + 144 = 292, the size of the whole
// record.
static_assert(offsetof(vnh_conference_t, entry) + sizeof(vnh_conference_entry_t) == 148);

static_assert(sizeof(vnh_tone_record_t) == 1296);

static_assert(sizeof(vnh_vmwi_t) == 424);
static_assert(offsetof(vnh_vmwi_t, item) == 4);
// Fixes the item size too: (340 - 4) / 4 = 84 bytes. A fifth item at 340 ends at 424, the end of
// the record.
static_assert(offsetof(vnh_vmwi_t, item) + 4 * sizeof(vnh_vmwi_item_t) == 340);

static_assert(sizeof(vnh_rtp_statistics_t) == 80);
static_assert(offsetof(vnh_rtp_statistics_t, discarded_packets) == 40);
static_assert(offsetof(vnh_rtp_statistics_t, jb_overruns) == 56);
static_assert(offsetof(vnh_rtp_statistics_t, max_jitter) == 60);
static_assert(offsetof(vnh_rtp_statistics_t, max_delay) == 76);

static_assert(sizeof(vnh_rtcp_logger_t) == 100);
static_assert(offsetof(vnh_rtcp_logger_t, tx_loss) == 16);
static_assert(offsetof(vnh_rtcp_logger_t, tx_jitter) == 20);
static_assert(offsetof(vnh_rtcp_logger_t, tx_rtd) == 36);
static_assert(offsetof(vnh_rtcp_logger_t, tx_mos) == 44);
static_assert(offsetof(vnh_rtcp_logger_t, tx_mos_x10) == 48);
static_assert(offsetof(vnh_rtcp_logger_t, rx_packets) == 56);
// Receive fields sit 48 bytes after their transmit counterparts: loss 16 and 64, jitter 20 and 68,
// rtd 36 and 84, mos 44 and 92.
static_assert(offsetof(vnh_rtcp_logger_t, rx_loss) == 64);
static_assert(offsetof(vnh_rtcp_logger_t, rx_jitter) == 68);
static_assert(offsetof(vnh_rtcp_logger_t, rx_rtd) == 84);
static_assert(offsetof(vnh_rtcp_logger_t, rx_mos) == 92);
static_assert(offsetof(vnh_rtcp_logger_t, rx_mos_avg_x10) == 96);
