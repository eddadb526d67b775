// Layout of the configuration segment that the configuration server fills: every field
// the call manager reads, with its offset, width and repetition.
//
// The segment is a binary format fixed by the server: a 740-byte header, the global VoIP
// settings from offset 740, then one 7558-byte record per line from offset 2923, each
// starting with two 773-byte proxy blocks (main and backup registrar). Integers are
// big-endian and unaligned; texts are NUL-terminated within their size (a text the server
// fills to its last byte is read up to its size). The bytes between listed fields belong
// to the server.
//
// Readers name a field by its constant here (flash::rfc_flags, flash::sip_port, ...) and
// read it from the call manager's private copy (flash_config.h). The table kFields lists
// them all, for the configuration server stand-in and for tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace callmgr::flash {

inline constexpr std::size_t kGlobalOffset = 740;  // the configuration base
inline constexpr std::size_t kLineOffset = 2923;   // line record of line 0
inline constexpr std::size_t kLineSize = 7558;
inline constexpr std::size_t kProxySize = 773;  // proxy block k at line + 773 x k
inline constexpr int kProxiesPerLine = 2;
inline constexpr int kMaxLines = 2;
// Key of the segment and its semaphore set: ftok of kKeyPath (under ONU_ROOT), id kKeyId.
inline constexpr const char* kKeyPath = "/bin/VoIP_pelagon";
inline constexpr int kKeyId = 63;
// Semaphores of the set: the server's initialisation gate and the access lock.
inline constexpr int kInitGate = 0;
inline constexpr int kAccessLock = 1;

constexpr std::size_t segmentSize(int lines) {
    return static_cast<std::size_t>(lines) * kLineSize + kLineOffset;
}

// Where a field's offset counts from: the segment start, its line record or its proxy
// block.
enum class Scope : uint8_t { Segment, Line, Proxy };
enum class Type : uint8_t { U8, S8, U16, U32, Text };

struct Field {
    const char* name;
    Scope scope;
    uint16_t offset;
    Type type;
    uint16_t size;      // bytes of one element (the buffer size of a text)
    uint8_t count = 1;  // elements of a repeated field
    uint16_t step = 0;  // distance between elements (0: size)
};

constexpr Field u8(const char* name, Scope scope, uint16_t offset, uint8_t count = 1) {
    return {name, scope, offset, Type::U8, 1, count, 1};
}
constexpr Field s8(const char* name, Scope scope, uint16_t offset) {
    return {name, scope, offset, Type::S8, 1, 1, 1};
}
constexpr Field u16(const char* name, Scope scope, uint16_t offset, uint8_t count = 1) {
    return {name, scope, offset, Type::U16, 2, count, 2};
}
constexpr Field u32(const char* name, Scope scope, uint16_t offset, uint8_t count = 1) {
    return {name, scope, offset, Type::U32, 4, count, 4};
}
constexpr Field text(const char* name, Scope scope, uint16_t offset, uint16_t size,
                     uint8_t count = 1, uint16_t step = 0) {
    return {name, scope, offset, Type::Text, size, count, step ? step : size};
}

constexpr Scope kSeg = Scope::Segment;
constexpr Scope kLine = Scope::Line;
constexpr Scope kProxy = Scope::Proxy;

// Header: the interfaces that may carry VoIP (an empty entry is skipped).
inline constexpr Field voip_if_list = text("voip_if_list", kSeg, 44, 40, 10);
inline constexpr Field voip_if_omci_index = u32("voip_if_omci_index", kSeg, 444, 10);

// Global settings.
inline constexpr Field rfc_flags = u32("rfc_flags", kSeg, 756);
inline constexpr Field country = u8("country", kSeg, 760);
inline constexpr Field ring_cadence = u8("ring_cadence", kSeg, 766);
inline constexpr Field ring_on_ms = u16("ring_on_ms", kSeg, 789, 8);
inline constexpr Field ring_off_ms = u16("ring_off_ms", kSeg, 805, 8);
inline constexpr Field flash_code = text("flash_code", kSeg, 824, 3);
inline constexpr Field dial_timer = u16("dial_timer", kSeg, 827);
inline constexpr Field dial_tone_timeout = u16("dial_tone_timeout", kSeg, 829);
inline constexpr Field pulse_detect_mode = u8("pulse_detect_mode", kSeg, 831);
inline constexpr Field pulse_detect_time = u16("pulse_detect_time", kSeg, 832);
inline constexpr Field rtp_dscp = u8("rtp_dscp", kSeg, 836);
inline constexpr Field sip_dscp = u8("sip_dscp", kSeg, 837);
inline constexpr Field voip_interface = text("voip_interface", kSeg, 838, 40);
inline constexpr Field voip_interface_2 = text("voip_interface_2", kSeg, 878, 40);
inline constexpr Field uri_use_proxy_host = u8("uri_use_proxy_host", kSeg, 918);
inline constexpr Field warning_tone_time = u16("warning_tone_time", kSeg, 921);
inline constexpr Field busy_tone_time = u16("busy_tone_time", kSeg, 923);
inline constexpr Field no_answer_time = u16("no_answer_time", kSeg, 925);
inline constexpr Field min_se = u16("min_se", kSeg, 931);
// Read up to its NUL; bounded by the next listed field.
inline constexpr Field conference_uri = text("conference_uri", kSeg, 933, 926);
inline constexpr Field subscribe_event = u32("subscribe_event", kSeg, 1859);
inline constexpr Field subscribe_expires = u32("subscribe_expires", kSeg, 1863);

// Proxy block (main 0, backup 1) of a line.
inline constexpr Field display_name = text("display_name", kProxy, 0, 40);
inline constexpr Field user = text("user", kProxy, 40, 40);
inline constexpr Field auth_id = text("auth_id", kProxy, 80, 80);
inline constexpr Field password = text("password", kProxy, 160, 429);
inline constexpr Field enable = u16("enable", kProxy, 589);
inline constexpr Field host = text("host", kProxy, 591, 40);
inline constexpr Field port = u16("port", kProxy, 631);
inline constexpr Field domain = text("domain", kProxy, 675, 40);
inline constexpr Field reg_expires = u32("reg_expires", kProxy, 715);
inline constexpr Field outbound_enable = u16("outbound_enable", kProxy, 719);
inline constexpr Field outbound_host = text("outbound_host", kProxy, 721, 40);
inline constexpr Field outbound_port = u16("outbound_port", kProxy, 761);
inline constexpr Field options_interval = u16("options_interval", kProxy, 765);
inline constexpr Field options_first = u16("options_first", kProxy, 767);
inline constexpr Field SessionUpdateTimer = u16("SessionUpdateTimer", kProxy, 769);
inline constexpr Field reg_retry_interval = u16("reg_retry_interval", kProxy, 771);

// Line record.
inline constexpr Field default_proxy = u8("default_proxy", kLine, 1546);
inline constexpr Field stun_enable = u8("stun_enable", kLine, 1547);
inline constexpr Field stun_option = u8("stun_option", kLine, 1548);
inline constexpr Field sip_port = u16("sip_port", kLine, 1590);
inline constexpr Field rtp_port = u16("rtp_port", kLine, 1592);
inline constexpr Field dtmf_mode = u8("dtmf_mode", kLine, 1596);
inline constexpr Field rfc2833_pt = u16("rfc2833_pt", kLine, 1597);
inline constexpr Field rfc2833_interval = u16("rfc2833_interval", kLine, 1599);
inline constexpr Field fax_rfc2833_mode = u8("fax_rfc2833_mode", kLine, 1601);
inline constexpr Field fax_rfc2833_pt = u16("fax_rfc2833_pt", kLine, 1602);
inline constexpr Field rfc2833_interval_2 = u16("rfc2833_interval_2", kLine, 1604);
inline constexpr Field dtmf_info_duration = u16("dtmf_info_duration", kLine, 1606);
inline constexpr Field call_waiting = u8("call_waiting", kLine, 1608);
inline constexpr Field fxsport_flag = u32("fxsport_flag", kLine, 1609);
inline constexpr Field cfu_enable = u8("cfu_enable", kLine, 1613);
inline constexpr Field cfu_number = text("cfu_number", kLine, 1614, 40);
inline constexpr Field cfb_enable = u8("cfb_enable", kLine, 1654);
inline constexpr Field cfb_number = text("cfb_number", kLine, 1655, 40);
inline constexpr Field cfna_enable = u8("cfna_enable", kLine, 1695);
inline constexpr Field cfna_number = text("cfna_number", kLine, 1696, 40);
inline constexpr Field cfna_time = u16("cfna_time", kLine, 1736);
inline constexpr Field one_key_dial = text("one_key_dial", kLine, 1749, 72, 10);
inline constexpr Field digitmap = text("digitmap", kLine, 2549, 4098);
inline constexpr Field digitmap_enable = u8("digitmap_enable", kLine, 6647);
inline constexpr Field dial_prefix = text("dial_prefix", kLine, 6648, 5);
inline constexpr Field prefix_rule = text("prefix_rule", kLine, 6653, 80);
inline constexpr Field special_plan_enable = u8("special_plan_enable", kLine, 6733);
inline constexpr Field special_plan = text("special_plan", kLine, 6734, 132);
inline constexpr Field codec_ptime = u8("codec_ptime", kLine, 6866, 23);
inline constexpr Field codec_order = u8("codec_order", kLine, 6889, 23);
inline constexpr Field pt_cfg_a = u8("pt_cfg_a", kLine, 6912);
inline constexpr Field vad_arg3 = u8("vad_arg3", kLine, 6913);
inline constexpr Field vad_arg4_set = u8("vad_arg4_set", kLine, 6914);
inline constexpr Field vad_arg4 = u8("vad_arg4", kLine, 6915);
inline constexpr Field vad_arg5 = u8("vad_arg5", kLine, 6916);
inline constexpr Field vad_arg6 = u8("vad_arg6", kLine, 6917);
inline constexpr Field vad_arg7 = s8("vad_arg7", kLine, 6918);
inline constexpr Field pt_cfg_b = u8("pt_cfg_b", kLine, 6919);
inline constexpr Field rtcp_interval = u8("rtcp_interval", kLine, 6921);
inline constexpr Field rtcp_arg = u8("rtcp_arg", kLine, 6922);
inline constexpr Field pt_cfg_c = u8("pt_cfg_c", kLine, 6923);
inline constexpr Field ilbc_mode20 = u8("ilbc_mode20", kLine, 6924);
inline constexpr Field speex_mode = u8("speex_mode", kLine, 6925);
inline constexpr Field pt_cfg_d = u8("pt_cfg_d", kLine, 6926);
inline constexpr Field wb_mode_set = u8("wb_mode_set", kLine, 6927, 4);
inline constexpr Field red_pt = u8("red_pt", kLine, 6931);
inline constexpr Field red_primary_pt = u8("red_primary_pt", kLine, 6932);
inline constexpr Field pt_cfg_e = u8("pt_cfg_e", kLine, 6936);
inline constexpr Field pt_cfg_f = u8("pt_cfg_f", kLine, 6937);
inline constexpr Field pt_cfg_g = u8("pt_cfg_g", kLine, 6938);
inline constexpr Field g168_echo_canceller = u8("g168_echo_canceller", kLine, 6939);
inline constexpr Field echo_tail_mode = u8("echo_tail_mode", kLine, 6940);
inline constexpr Field echo_tail_length = u8("echo_tail_length", kLine, 6941);
inline constexpr Field caller_id_flags = u32("caller_id_flags", kLine, 6942);
inline constexpr Field call_waiting_caller_id = s8("call_waiting_caller_id", kLine, 6946);
inline constexpr Field caller_id_digits = u8("caller_id_digits", kLine, 6947);
// On, level, gain up, gain down.
inline constexpr Field speaker_agc = u8("speaker_agc", kLine, 6948, 4);
inline constexpr Field microphone_agc = u8("microphone_agc", kLine, 6952, 4);
inline constexpr Field speaker_gain = s8("speaker_gain", kLine, 6957);
inline constexpr Field microphone_gain = s8("microphone_gain", kLine, 6958);
inline constexpr Field answer_tone_mask = u32("answer_tone_mask", kLine, 6959);
inline constexpr Field fax_modem_rfc2833 = u8("fax_modem_rfc2833", kLine, 6963);
inline constexpr Field t38_enable = u8("t38_enable", kLine, 6966);
inline constexpr Field t38_port = u16("t38_port", kLine, 6967);
inline constexpr Field fax_modem_detect = u8("fax_modem_detect", kLine, 6969);
inline constexpr Field t38_setting1 = u8("t38_setting1", kLine, 6970);
inline constexpr Field t38_setting2 = u16("t38_setting2", kLine, 6971);
// t38_setting3 to t38_setting9.
inline constexpr Field t38_setting3_9 = u8("t38_setting3_9", kLine, 6973, 7);
inline constexpr Field vbd_enable = u8("vbd_enable", kLine, 6982);
inline constexpr Field vbd_pt = u8("vbd_pt", kLine, 6983);
inline constexpr Field vbd_codec = u8("vbd_codec", kLine, 6984);
inline constexpr Field hotline_mode = u8("hotline_mode", kLine, 6985);
inline constexpr Field hotline_number = text("hotline_number", kLine, 6986, 85);
inline constexpr Field dnd_mode = u8("dnd_mode", kLine, 7071);
// Start hour, start minute, end hour, end minute.
inline constexpr Field dnd_window = u8("dnd_window", kLine, 7072, 4);
inline constexpr Field flash_time_max = u16("flash_time_max", kLine, 7076);
inline constexpr Field flash_time_min = u16("flash_time_min", kLine, 7078);
// Abbreviated dialling: entries 66 bytes apart, key text[5] then number text[61].
inline constexpr Field speed_dial_key = text("speed_dial_key", kLine, 7092, 5, 5, 66);
inline constexpr Field speed_dial_number = text("speed_dial_number", kLine, 7097, 61, 5, 66);
inline constexpr Field alarm_enable = u8("alarm_enable", kLine, 7422);
inline constexpr Field alarm_hour = u8("alarm_hour", kLine, 7423);
inline constexpr Field alarm_minute = u8("alarm_minute", kLine, 7424);
inline constexpr Field omci_if_index = u32("omci_if_index", kLine, 7554);

inline constexpr const Field* kFields[] = {
    &voip_if_list,
    &voip_if_omci_index,
    &rfc_flags,
    &country,
    &ring_cadence,
    &ring_on_ms,
    &ring_off_ms,
    &flash_code,
    &dial_timer,
    &dial_tone_timeout,
    &pulse_detect_mode,
    &pulse_detect_time,
    &rtp_dscp,
    &sip_dscp,
    &voip_interface,
    &voip_interface_2,
    &uri_use_proxy_host,
    &warning_tone_time,
    &busy_tone_time,
    &no_answer_time,
    &min_se,
    &conference_uri,
    &subscribe_event,
    &subscribe_expires,
    &display_name,
    &user,
    &auth_id,
    &password,
    &enable,
    &host,
    &port,
    &domain,
    &reg_expires,
    &outbound_enable,
    &outbound_host,
    &outbound_port,
    &options_interval,
    &options_first,
    &SessionUpdateTimer,
    &reg_retry_interval,
    &default_proxy,
    &stun_enable,
    &stun_option,
    &sip_port,
    &rtp_port,
    &dtmf_mode,
    &rfc2833_pt,
    &rfc2833_interval,
    &fax_rfc2833_mode,
    &fax_rfc2833_pt,
    &rfc2833_interval_2,
    &dtmf_info_duration,
    &call_waiting,
    &fxsport_flag,
    &cfu_enable,
    &cfu_number,
    &cfb_enable,
    &cfb_number,
    &cfna_enable,
    &cfna_number,
    &cfna_time,
    &one_key_dial,
    &digitmap,
    &digitmap_enable,
    &dial_prefix,
    &prefix_rule,
    &special_plan_enable,
    &special_plan,
    &codec_ptime,
    &codec_order,
    &pt_cfg_a,
    &vad_arg3,
    &vad_arg4_set,
    &vad_arg4,
    &vad_arg5,
    &vad_arg6,
    &vad_arg7,
    &pt_cfg_b,
    &rtcp_interval,
    &rtcp_arg,
    &pt_cfg_c,
    &ilbc_mode20,
    &speex_mode,
    &pt_cfg_d,
    &wb_mode_set,
    &red_pt,
    &red_primary_pt,
    &pt_cfg_e,
    &pt_cfg_f,
    &pt_cfg_g,
    &g168_echo_canceller,
    &echo_tail_mode,
    &echo_tail_length,
    &caller_id_flags,
    &call_waiting_caller_id,
    &caller_id_digits,
    &speaker_agc,
    &microphone_agc,
    &speaker_gain,
    &microphone_gain,
    &answer_tone_mask,
    &fax_modem_rfc2833,
    &t38_enable,
    &t38_port,
    &fax_modem_detect,
    &t38_setting1,
    &t38_setting2,
    &t38_setting3_9,
    &vbd_enable,
    &vbd_pt,
    &vbd_codec,
    &hotline_mode,
    &hotline_number,
    &dnd_mode,
    &dnd_window,
    &flash_time_max,
    &flash_time_min,
    &speed_dial_key,
    &speed_dial_number,
    &alarm_enable,
    &alarm_hour,
    &alarm_minute,
    &omci_if_index,
};

// Where element `index` of `field` lies in the segment, for `line` and proxy block
// `proxy` (ignored where the field's scope does not have them).
constexpr std::size_t fieldOffset(const Field& field, int line = 0, int proxy = 0, int index = 0) {
    std::size_t offset = field.offset + static_cast<std::size_t>(index) * field.step;
    if (field.scope != Scope::Segment) offset += kLineOffset + line * kLineSize;
    if (field.scope == Scope::Proxy) offset += static_cast<std::size_t>(proxy) * kProxySize;
    return offset;
}

namespace layout_checks {
// Every field lies inside its region and no two fields overlap.
constexpr bool fieldsFitTheirRegion() {
    for (const Field* field : kFields) {
        const std::size_t end = field->offset + (field->count - 1u) * field->step + field->size;
        const std::size_t limit = field->scope == Scope::Segment ? kLineOffset
                                  : field->scope == Scope::Proxy ? kProxySize
                                                                 : kLineSize;
        if (end > limit) return false;
        if (field->scope == Scope::Line && field->offset < kProxiesPerLine * kProxySize) {
            return false;
        }
        for (const Field* other : kFields) {
            if (other == field || other->scope != field->scope) continue;
            for (int i = 0; i < field->count; ++i) {
                const std::size_t a = field->offset + i * field->step;
                for (int j = 0; j < other->count; ++j) {
                    const std::size_t b = other->offset + j * other->step;
                    if (a < b + other->size && b < a + field->size) return false;
                }
            }
        }
    }
    return true;
}
static_assert(fieldsFitTheirRegion(), "configuration fields overlap or leave their region");
}  // namespace layout_checks

}  // namespace callmgr::flash
