// A line core's life: built from the configuration copy (with the line's dial plan,
// codecs, NAT address, proxy configurations and DSP set-up) and released at close; the
// NAT, STUN and IPv6 settings.
#include "phonecore/core_lifecycle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "callmgr/config_file.h"
#include "callmgr/dialplan.h"
#include "callmgr/flash_config.h"
#include "callmgr/voip_ports.h"
#include "phonecore/calls.h"
#include "phonecore/codec_table.h"
#include "phonecore/line_dsp_setup.h"
#include "phonecore/local_profile.h"
#include "phonecore/options_ping.h"
#include "phonecore/proxies.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/default_port.h"
#include "sipcore/text.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_services.h"

namespace flash = callmgr::flash;

namespace {

// Bit of the RFC flags that turns IPv6 on for a line core.
constexpr uint32_t kIpv6 = 0x2000000;
constexpr double kBandwidth = 10000000.0;
constexpr int kConnectionType = 4;
// Used when the application configuration leaves max_strict_delay at 0.
constexpr int kDefaultMaxStrictDelay = 1000;
// Bit of fxsport_flag. Other bits of the same word have meanings of their own, so test it with a
// mask.
constexpr uint32_t kConferenceOnServer = 0x10;
constexpr int kAddressSize = 128;
// Telephone events take a dynamic payload type; a line that sets none (or a static one,
// which would clash with a codec such as PCMU on 0) offers them on the usual 101.
constexpr uint16_t kDefaultEventPayloadType = 101;

// The dynamic range of RTP payload types, both ends included.
bool dynamicPayloadType(uint32_t value) {
    return value >= 96 && value <= 127;
}

// The line cores whose interface names the user-agent layer asks for.
TessivoCore* g_ports = nullptr;

// The network interface a VoIP interface uses: the interface of the line that listens on
// its socket.
const char* interfaceNameOf(int itf) {
    // The line cores are not known before the first tessivo_core_init.
    if (g_ports == nullptr) return nullptr;
    for (int chid = 0; chid < g_MaxVoIPPorts && chid < MAX_VOIP_PORTS; ++chid) {
        // A match by socket is preferred over the index, because the numbers of the interfaces
        // need not follow those of the lines. The index is the fallback when no line's socket
        // belongs to itf.
        if (sua_itf_of_socket(g_ports[chid].sip_socket) == itf)
            return g_ports[chid].current_voip_interface;
    }
    return itf >= 0 && itf < g_MaxVoIPPorts && itf < MAX_VOIP_PORTS
               ? g_ports[itf].current_voip_interface
               : nullptr;
}

// The port the line's SIP socket listens on; without a socket, the configured port.
int listeningPort(const TessivoCore* lc) {
    // Large enough for either address family; the family that getsockname reports decides how the
    // port is read.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (lc->sip_socket >= 0 &&
        getsockname(lc->sip_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        if (address.ss_family == AF_INET)
            return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
        if (address.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    const uint32_t configured = flash::read(flash::sip_port, lc->chid);
    return configured != 0 ? static_cast<int>(configured) : SIPC_DEFAULT_PORT;
}

// Makes a copy of its own, so that c_str() gives a terminated text for C interfaces.
std::string lineText(const flash::Field& field, int chid) {
    return std::string(flash::readText(field, chid));
}

// The config struct borrows the text of the local strings, so these must stay alive until
// InitializeChannelDialPlan has returned.
void initDialPlan(int chid) {
    const std::string digitmap = lineText(flash::digitmap, chid);
    const std::string special = lineText(flash::special_plan, chid);
    const std::string prefix = lineText(flash::dial_prefix, chid);
    const std::string rule = lineText(flash::prefix_rule, chid);
    const dialplan_config config{
        static_cast<uint8_t>(flash::read(flash::digitmap_enable, chid)),
        digitmap.c_str(),
        static_cast<uint8_t>(flash::read(flash::special_plan_enable, chid)),
        special.c_str(),
        prefix.c_str(),
        rule.c_str()};
    InitializeChannelDialPlan(chid, &config);
}

// Redundancy needs a primary payload type other than -1 and a dynamic type for itself. With
// primary 0 and red_pt 121 it is on; with red_pt 0 it is off, and the fields become -1 and 0. It
// must run before loadSipSettings, which passes red_pt on to the dynamic payload map.
void setRedundancy(TessivoCore* lc) {
    const int primary = flash::readSigned(flash::red_primary_pt, lc->chid);
    const uint32_t red = flash::read(flash::red_pt, lc->chid);
    // The cast makes a stored byte of 255 count as -1, the mark for no primary type.
    const bool on = static_cast<int8_t>(primary) != -1 && dynamicPayloadType(red);
    lc->red_primary_pt = on ? static_cast<int8_t>(primary) : -1;
    lc->red_pt = on ? static_cast<uint16_t>(red) : 0;
}

// Copies the line's RTP, voice activity and codec settings out of the configuration. lc->chid must
// be set already, as it selects the line.
void copyMediaSettings(TessivoCore* lc) {
    const int chid = lc->chid;
    auto byte = [chid](const flash::Field& field, int index = 0) {
        return static_cast<uint8_t>(flash::read(field, chid, 0, index));
    };
    lc->rtp_base_port = static_cast<uint16_t>(flash::read(flash::rtp_port, chid));
    lc->vad_arg3 = byte(flash::vad_arg3);
    lc->vad_arg4_set = byte(flash::vad_arg4_set);
    lc->vad_arg4 = byte(flash::vad_arg4);
    lc->vad_arg5 = byte(flash::vad_arg5);
    lc->vad_arg6 = byte(flash::vad_arg6);
    lc->vad_arg7 = static_cast<int16_t>(flash::readSigned(flash::vad_arg7, chid));
    lc->pt_cfg_a = byte(flash::pt_cfg_a);
    lc->pt_cfg_b = byte(flash::pt_cfg_b);
    lc->rtcp_interval = byte(flash::rtcp_interval);
    lc->rtcp_arg = byte(flash::rtcp_arg);
    lc->pt_cfg_c = byte(flash::pt_cfg_c);
    lc->ilbc_mode20 = byte(flash::ilbc_mode20);
    lc->speex_mode = byte(flash::speex_mode);
    lc->pt_cfg_d = byte(flash::pt_cfg_d);
    for (int i = 0; i < 4; ++i) lc->wb_mode_set[i] = byte(flash::wb_mode_set, i);
    lc->pt_cfg_e = byte(flash::pt_cfg_e);
    lc->pt_cfg_f = byte(flash::pt_cfg_f);
    lc->pt_cfg_g = byte(flash::pt_cfg_g);
    const uint8_t* copy = flash::copy();
    lc->codec_frames = copy != nullptr ? copy + flash::kLineOffset + flash::kLineSize * chid +
                                             flash::codec_ptime.offset
                                       : nullptr;
    lc->max_strict_delay =
        g_app_config.max_strict_delay != 0 ? g_app_config.max_strict_delay : kDefaultMaxStrictDelay;
}

// Carries the configured wire values into the process-wide map, so each line's set-up works on the
// same entries. dtmf_pt, vbd_pt and red_pt must be final before this runs.
void setDynamicPayloadTypes(const TessivoCore* lc) {
    // Cuts the value to one signed byte, the type dynamic_pt_set takes. 128 to 255 turn negative
    // and are refused like the values below 96.
    auto low = [](uint32_t value) { return static_cast<int8_t>(value & 0xFF); };
    const struct {
        int key;
        uint32_t value;
    } sources[] = {
        {96, lc->dtmf_pt},
        {101, flash::read(flash::fax_rfc2833_pt, lc->chid)},
        {111, lc->vbd_pt},
        {124, static_cast<uint32_t>(g_app_config.g711u_wb_pt)},
        {125, static_cast<uint32_t>(g_app_config.g711a_wb_pt)},
        {102, static_cast<uint32_t>(g_app_config.g726_16_pt)},
        {103, static_cast<uint32_t>(g_app_config.g726_24_pt)},
        {104, static_cast<uint32_t>(g_app_config.g726_32_pt)},
        {105, static_cast<uint32_t>(g_app_config.g726_40_pt)},
        {121, lc->red_pt},
    };
    // A value below 96 leaves its key as it was.
    for (const auto& source : sources) dynamic_pt_set(source.key, low(source.value));
    // A clash is only reported; the line goes on with the map as it is.
    if (dynamic_pt_check() != 0)
        QLX_SIP_LOG(QLX_LOG_ERROR, "%s: dynamic_pt_check failed\n", "tessivo_core_init");
}

// The order matters: the event and voice-band payload types are settled before the dynamic map is
// filled from them, and the NAT address takes its port from the socket that is already open.
void loadSipSettings(TessivoCore* lc) {
    const int chid = lc->chid;
    lc->dtmf_mode = static_cast<int>(flash::read(flash::dtmf_mode, chid));
    // Only the low byte counts as the payload type; the range check follows on that byte.
    const uint32_t eventPayloadType = flash::read(flash::rfc2833_pt, chid) & 0xFF;
    lc->dtmf_pt = dynamicPayloadType(eventPayloadType) ? static_cast<uint16_t>(eventPayloadType)
                                                       : kDefaultEventPayloadType;
    if (flash::read(flash::vbd_enable, chid) != 0) {
        lc->vbd_pt = static_cast<uint16_t>(flash::read(flash::vbd_pt, chid));
        lc->vbd_codec = static_cast<int>(flash::read(flash::vbd_codec, chid));
    } else {
        // Off is payload type 0, which the dynamic map refuses, and codec -1, since 0 is the
        // number of G.711 mu-law.
        lc->vbd_pt = 0;
        lc->vbd_codec = -1;
    }
    setDynamicPayloadTypes(lc);
    lc->ipv6 = (flash::rfcFlags() & kIpv6) != 0 ? 1 : 0;
    // The Contact names the port the line really listens on.
    char address[kAddressSize] = "";
    qlx_get_localip_for_voip(lc->current_voip_interface, address);
    // The line's own interface address is stored as the NAT address, so outgoing calls put it into
    // their SDP until it is changed or cleared.
    tessivo_core_set_nat_address(lc, address, listeningPort(lc), 1);
    // Clears the default proxy before tessivoc_proxy_add runs later in the set-up.
    tessivo_core_set_default_proxy(lc, nullptr);
    lc->call_waiting = static_cast<int>(flash::read(flash::call_waiting, chid));
    lc->t38_enabled = flash::read(flash::t38_enable, chid) != 0 ? 1 : 0;
    // A configured port of 0 keeps the value the line core already has.
    if (const uint32_t port = flash::read(flash::t38_port, chid); port != 0)
        lc->t38_port = static_cast<int>(port);
    lc->t38_setting1 = static_cast<int>(flash::read(flash::t38_setting1, chid));
    lc->t38_setting2 = static_cast<uint16_t>(flash::read(flash::t38_setting2, chid));
    // Settings 3 to 9 are stored as one array, so setting n is found at index n - 3.
    auto setting = [chid](int index) { return flash::read(flash::t38_setting3_9, chid, 0, index); };
    lc->t38_setting3 = static_cast<uint8_t>(setting(0));
    lc->t38_setting4 = static_cast<uint8_t>(setting(1));
    lc->t38_setting5 = static_cast<int>(setting(2));
    lc->t38_setting6 = static_cast<uint8_t>(setting(3));
    lc->t38_setting7 = static_cast<uint8_t>(setting(4));
    lc->t38_setting8 = static_cast<int>(setting(5));
    lc->t38_setting9 = static_cast<uint8_t>(setting(6));
}

// The payload list may mix clones and shared table rows; only those marked as allocated are freed.
void releasePayload(void* element) {
    auto* payload = static_cast<payload_desc*>(element);
    if (payload != nullptr && (payload->flags & PAYLOAD_FLAG_ALLOCATED) != 0)
        payload_desc_destroy(payload);
}

// Two steps: first what the configuration holds, then the record itself.
void releaseProxy(void* element) {
    auto* cfg = static_cast<tessivo_proxy_config*>(element);
    tessivo_proxy_config_destroy(cfg);
    sipc_mem_release(cfg);
}

void releaseCallLog(void* element) {
    tessivo_call_log_free(static_cast<tessivo_call_log*>(element));
}

}  // namespace

// Sets up one line core from the configuration. The line number comes first, because the helpers
// read their settings through lc->chid. The local profile and SIP settings follow the media
// settings, and the proxies and the DSP come last, when the core is filled in.
void tessivo_core_init(TessivoCore* ports, TessivoCore* lc, int chid) {
    g_ports = ports;
    // Registered after g_ports is set, so that a query coming in at once already finds the line
    // cores.
    sua_set_interface_name_source(interfaceNameOf);
    lc->ports = ports;
    lc->chid = chid;
    lc->dial_state = 0;
    std::memset(lc->dial_code, 0, sizeof lc->dial_code);
    lc->dial_code_len = 0;
    lc->dial_data_index = 0;
    std::memset(lc->dial_data, 0, sizeof lc->dial_data);
    // Only the low four bits are the short timer: a stored 0x25 gives 5. The read names no line,
    // so each line gets the same value.
    lc->dial_short_timer = static_cast<int>(flash::read(flash::dial_timer) & 0xF);
    lc->hotline_timeout = TESSIVO_HOTLINE_TIMEOUT;
    qlx_options_ping_reset(lc);
    initDialPlan(chid);
    setRedundancy(lc);
    lc->connection_type = kConnectionType;
    lc->bandwidth = kBandwidth;
    copyMediaSettings(lc);
    // Empties the list before the profile set-up that follows, so that a repeated init doesn't
    // keep old entries.
    sipc_list_clear_with(&lc->payloads, releasePayload);
    tessivo_core_setup_local_rtp_profile(lc);
    loadSipSettings(lc);
    lc->max_call_logs = TESSIVO_MAX_CALL_LOGS;
    lc->no_answer_time = static_cast<int>(flash::read(flash::no_answer_time));
    tessivoc_proxy_add(lc);
    tessivo_line_dsp_setup(lc);
}

// Releases what the line core owns and ignores null. The core's own memory is not freed here.
void tessivo_core_release(TessivoCore* lc) {
    if (lc == nullptr) return;
    sipc_list_clear_with(&lc->proxies, releaseProxy);
    sipc_list_clear_with(&lc->removed_proxies, releaseProxy);
    // These pointers could still name configurations that were just released with the lists, so
    // they are cleared.
    lc->default_proxy = nullptr;
    lc->main_proxy = nullptr;
    lc->backup_proxy = nullptr;
    sipc_list_clear_with(&lc->payloads, releasePayload);
    sipc_mem_release(lc->nat_address);
    lc->nat_address = nullptr;
    // Must come before the call logs are cleared: tessivo_call_free may still complete a call's
    // log entry.
    for (int slot = 0; slot < TESSIVO_CALL_SLOTS; ++slot) tessivo_core_free_previous_call(lc, slot);
    sipc_list_clear_with(&lc->call_logs, releaseCallLog);
    FreeChannelDialPlan(lc->chid);
}

int tessivo_core_get_ipv6_use(TessivoCore* lc) {
    return lc->ipv6;
}

void tessivo_core_set_ipv6_use(TessivoCore* lc, int value) {
    if (lc->ipv6 != value) lc->ipv6 = value;
}

// Drops the old address first, so address must not be lc->nat_address itself. A zero enable or a
// null address leaves NAT off with port 0.
void tessivo_core_set_nat_address(TessivoCore* lc, const char* address, int port, int enable) {
    sipc_mem_release(lc->nat_address);
    lc->nat_address = nullptr;
    lc->use_nat_address = 0;
    lc->nat_port = 0;
    if (enable == 0 || address == nullptr) return;
    lc->nat_address = sipc_str_duplicate(address);
    if (lc->nat_address == nullptr) return;
    // Set only after the copy succeeded, so a non-zero use_nat_address means that nat_address is
    // not null.
    lc->use_nat_address = 1;
    lc->nat_port = port;
}

// Drops the NAT address when STUN is disabled or its option is 0; outgoing calls then ask the
// interface for its address. With both set, the address stays as it is. The result is 0 either
// way.
int tessivo_core_set_use_info_for_stun(TessivoCore* lc) {
    const uint32_t enable = flash::read(flash::stun_enable, lc->chid);
    QLX_SIP_LOG(QLX_LOG_INFO, "The STUN status is %d.....\n", static_cast<int>(enable));
    if (enable == 0 || flash::read(flash::stun_option, lc->chid) == 0)
        tessivo_core_set_nat_address(lc, nullptr, 0, 0);
    return 0;
}

// Turns the masked bit into 1 or 0, so callers don't see the raw 0x10.
int tessivo_line_conference_on_server(int chid) {
    return (flash::read(flash::fxsport_flag, chid) & kConferenceOnServer) != 0 ? 1 : 0;
}
