// The voice library's media records of a call slot: RTP, RTCP, T.38 UDP, payload and T.38
// payload configurations, built from the call's negotiated stream and the line's settings.
#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include "callmgr/config_file.h"
#include "callmgr/flash_config.h"
#include "phonecore/call.h"
#include "phonecore/codec_table.h"
#include "phonecore/local_profile.h"
#include "phonecore/media.h"
#include "phonecore/sdp_context.h"
#include "phonecore/uglib.h"
#include "sipua/sua_services.h"

namespace {

namespace flash = callmgr::flash;

// Depths of audio and RFC 2833 redundancy unless "red_demo=" gives others.
constexpr uint8_t kRedAudioDepth = 2;
constexpr uint8_t kRedEventDepth = 5;
// The payload configuration's value of pt_cfg_g while a call carries fax or modem.
constexpr uint32_t kFaxModemCfgG = 13;

// The same four states are listed in the switch of media_stream_start_with_dsp, which also sets
// cfg_g to 13; a state added here has to be added there too.
bool carriesFaxOrModem(int faxState) {
    return faxState == FAX_RUN2 || faxState == MODEM_RUN || faxState == FAX_RUN3 ||
           faxState == MODEM_RUN2;
}

// Both addresses into the record's IPv4 or IPv6 fields; false (logged) when one of them is
// no address of the line's family.
template <typename Record>
bool putAddresses(Record* record, bool ipv6, const char* local, const char* remote) {
    // Writes the fields of one family and leaves the others alone. The caller clears the record
    // first, so the unused family stays zero there and in the records copied from it.
    if (ipv6) {
        record->ipv6 = 1;
        // inet_pton returns 1 for address text of the given family and 0 for other text such as a
        // host name, so comparing with 1 also catches its error value of -1.
        return inet_pton(AF_INET6, local, record->extIp6) == 1 &&
               inet_pton(AF_INET6, remote, record->remIp6) == 1;
    }
    record->ipv6 = 0;
    return inet_pton(AF_INET, local, &record->extIp) == 1 &&
           inet_pton(AF_INET, remote, &record->remIp) == 1;
}

// Frames per packet of a payload type: the line's packetization byte of the codec + 1.
uint32_t framesPerPacket(const TessivoCore* lc, int pt) {
    // Two lookups: payload type to codec number, then codec number to the codec's position among
    // those of the voice library. codec_frames is indexed by that position, not by the codec
    // number.
    const int codec = codec_index_by_pt(pt);
    const int position = codec < CODEC_NONE ? codec_cfg_index[codec] : CODEC_NONE;
    // Covers a payload type without a codec as well as a codec that the voice library does not
    // offer; both fall back to one frame per packet.
    if (codec >= CODEC_NONE || position >= CODEC_NONE) {
        printf("Unexpected codec in MINE-TYPE!");
        return 1;
    }
    // The stored byte counts from zero: 1 means two frames, which media_stream_start_with_dsp
    // reports as a 20 ms period. A line without the table uses one frame.
    return lc->codec_frames ? lc->codec_frames[position] + 1u : 1u;
}

}  // namespace

// Fills the five records for slot ssid and returns 0, or returns -1 when the slot has no usable
// call, stream or address. The RTP record is built first because the others copy their channel,
// session and addresses from it. After -1 the records must not be used: the RTP one may be half
// filled and the others untouched.
int GetRtpCfgFromSession(vnh_rtp_config_t* rtp, vnh_rtcp_config_t* rtcp,
                         vnh_t38_udp_config_t* t38_udp, vnh_payload_config_t* payload,
                         vnh_t38_payload_config_t* t38_payload, TessivoCore* lc, int ssid) {
    static const char* const kName = "GetRtpCfgFromSession";
    // A slot number out of range is turned into a null call, so it takes the same exit as an empty
    // slot.
    const tessivo_call* call = ssid >= 0 && ssid < TESSIVO_CALL_SLOTS ? lc->call[ssid] : nullptr;
    if (!call || !call->sdpctx) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "%s: call is null!?\n", kName);
        return -1;
    }
    // A ready image stream wins over a ready audio stream, so once T.38 is agreed the addresses
    // and ports in all the records are those of the fax stream.
    const tessivo_stream_params* stream = call->image.ready   ? &call->image
                                          : call->audio.ready ? &call->audio
                                                              : nullptr;
    if (!stream) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "%s: no stream ready\n", kName);
        return -1;
    }

    *rtp = vnh_rtp_config_t{};
    // Declared outside the if because local may point into it until the addresses are converted
    // and logged.
    char interfaceAddress[128] = {};
    const char* local = call->sdpctx->rtp_localip;
    if (!local) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "%s: rtp_localip is null!?\n", kName);
        qlx_get_localip_for_voip(lc->current_voip_interface, interfaceAddress);
        local = interfaceAddress;
    }
    const bool ipv6 = lc->ipv6 == 1;
    if (ipv6) printf("GetRtpCfgFromSession use ipv6");
    // A remote address that is no address of the line's family (a host name, or the
    // other family) cannot be handed to the DSP.
    if (!putAddresses(rtp, ipv6, local, stream->remote_addr)) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "%s: no usable address (local %s, remote %s)\n", kName, local,
                    stream->remote_addr);
        return -1;
    }
    const int chid = lc->chid;
    const int sid = tessivo_dsp_session(ssid);
    rtp->chid = static_cast<uint32_t>(chid);
    rtp->sid = static_cast<uint32_t>(sid);
    rtp->remPort = static_cast<uint16_t>(stream->remote_port);
    rtp->extPort = static_cast<uint16_t>(stream->local_port);
    rtp->rfc2833_local_pt = static_cast<uint16_t>(stream->dtmf_local_pt);
    // A remote type of 0 means that the far end named none, and the local one is used for both
    // directions: local 101 with remote 0 gives 101 and 101.
    rtp->rfc2833_remote_pt = static_cast<uint16_t>(
        stream->dtmf_remote_pt != 0 ? stream->dtmf_remote_pt : stream->dtmf_local_pt);
    QLX_SIP_LOG(QLX_LOG_INFO, "=>rfc2833 payload: local=%d, remote=%d\n", rtp->rfc2833_local_pt,
                rtp->rfc2833_remote_pt);
    // Mode 1 puts fax and modem events on the stream's telephone-event types. Other modes use a
    // single configured type for both directions.
    if (flash::read(flash::fax_rfc2833_mode, chid) == 1) {
        rtp->faxmodem_local_pt = static_cast<uint16_t>(stream->dtmf_local_pt);
        rtp->faxmodem_remote_pt = static_cast<uint16_t>(stream->dtmf_remote_pt);
    } else {
        rtp->faxmodem_local_pt = rtp->faxmodem_remote_pt =
            static_cast<uint16_t>(flash::read(flash::fax_rfc2833_pt, chid));
    }
    // When this is skipped, the redundancy fields keep the zeros from the clearing above.
    if (stream->codec_key != CODEC_KEY_T38 && stream->red_enabled) {
        rtp->red_local_pt = static_cast<uint16_t>(stream->red_local_pt);
        rtp->red_remote_pt = static_cast<uint16_t>(stream->red_remote_pt);
        // red_demo switches both depths together, so with it set a configured depth of 0 is used
        // as 0 and does not fall back to the default.
        const bool configured = g_app_config.red_demo != 0;
        rtp->red_audio_depth =
            configured ? static_cast<uint8_t>(g_app_config.red_audio) : kRedAudioDepth;
        rtp->red_rfc2833_depth =
            configured ? static_cast<uint8_t>(g_app_config.red_rfc2833) : kRedEventDepth;
    }
    if (g_app_config.rtp_init == 0) {
        rtp->dsp_initial_values = 1;  // the DSP chooses sequence, SSRC and timestamp
    } else {
        rtp->init_seqno = static_cast<uint16_t>(g_app_config.seqno);
        // Spreads one configured base over channels and sessions so that streams differ while sid
        // is 0 or 1: base 1000 on channel 1, session 1 gives 1003.
        rtp->init_ssrc =
            g_app_config.ssrc + 2u * static_cast<uint32_t>(chid) + static_cast<uint32_t>(sid);
        rtp->init_timestamp = g_app_config.timestamp;
    }

    *rtcp = vnh_rtcp_config_t{};
    rtcp->chid = rtp->chid;
    rtcp->sid = rtp->sid;
    rtcp->remIp = rtp->remIp;
    // RTCP uses the port right above RTP on both sides: RTP on 4000 puts RTCP on 4001.
    rtcp->remPort = static_cast<uint16_t>(rtp->remPort + 1);
    rtcp->extIp = rtp->extIp;
    rtcp->extPort = static_cast<uint16_t>(rtp->extPort + 1);
    // Seconds become milliseconds: 5 gives 5000. A 0 stays 0, and media_stream_start_with_dsp then
    // sends no RTCP configuration.
    rtcp->interval_ms = lc->rtcp_interval * 1000u;
    rtcp->arg = lc->rtcp_arg;
    memcpy(rtcp->remIp6, rtp->remIp6, sizeof rtcp->remIp6);
    memcpy(rtcp->extIp6, rtp->extIp6, sizeof rtcp->extIp6);
    rtcp->ipv6 = rtp->ipv6;

    *t38_udp = vnh_t38_udp_config_t{};
    t38_udp->chid = rtp->chid;
    t38_udp->sid = rtp->sid;
    t38_udp->remIp = rtp->remIp;
    // T.38 packets use the same port pair as the RTP record, unlike RTCP above.
    t38_udp->remPort = rtp->remPort;
    t38_udp->extIp = rtp->extIp;
    t38_udp->extPort = rtp->extPort;
    memcpy(t38_udp->remIp6, rtp->remIp6, sizeof t38_udp->remIp6);
    memcpy(t38_udp->extIp6, rtp->extIp6, sizeof t38_udp->extIp6);
    t38_udp->ipv6 = rtp->ipv6;

    *payload = vnh_payload_config_t{};
    payload->chid = rtp->chid;
    payload->sid = rtp->sid;
    payload->codec_key = payload->codec_key2 = static_cast<uint32_t>(stream->codec_key);
    payload->local_pt = static_cast<uint32_t>(stream->pt);
    payload->remote_pt = static_cast<uint32_t>(stream->remote_pt);
    // -1 stands for no voice-band data, because 0 is itself a valid codec number here (PCMU).
    payload->vbd_codec = stream->vbd_enabled ? stream->vbd_codec : -1;
    payload->vbd_local_pt = stream->vbd_enabled ? stream->vbd_local_pt : -1;
    payload->vbd_remote_pt = stream->vbd_enabled ? stream->vbd_remote_pt : -1;
    payload->cfg_c = lc->pt_cfg_c;
    // Looked up by the local payload type, since that is the number the line's own codec tables
    // know.
    payload->frames_per_packet = payload->frames_per_packet2 = framesPerPacket(lc, stream->pt);
    payload->cfg_a = lc->pt_cfg_a;
    payload->cfg_b = lc->pt_cfg_b;
    payload->cfg_e = lc->pt_cfg_e;
    payload->cfg_f = lc->pt_cfg_f;
    payload->max_strict_delay = static_cast<uint32_t>(lc->max_strict_delay);
    // A fax or modem call overrides the line's value with 13; other calls keep pt_cfg_g.
    payload->cfg_g = carriesFaxOrModem(call->fax_state) ? kFaxModemCfgG : lc->pt_cfg_g;
    payload->cfg_d = lc->pt_cfg_d;
    // The mode bytes as they stand in memory, first mode first.
    memcpy(&payload->wb_option, stream->wb_option, sizeof payload->wb_option);
    payload->enable = 1;

    t38_payload->chid = rtp->chid;
    t38_payload->sid = rtp->sid;
    // A setting's place in this array is its place in the record, so the order must not change.
    // The array gathers fields of mixed types into 32-bit words for one memcpy.
    const uint32_t settings[9] = {static_cast<uint32_t>(lc->t38_setting1),
                                  lc->t38_setting2,
                                  lc->t38_setting3,
                                  lc->t38_setting4,
                                  static_cast<uint32_t>(lc->t38_setting5),
                                  lc->t38_setting6,
                                  lc->t38_setting7,
                                  static_cast<uint32_t>(lc->t38_setting8),
                                  lc->t38_setting9};
    memcpy(t38_payload->setting, settings, sizeof settings);
    t38_payload->version = 2;
    return 0;
}
