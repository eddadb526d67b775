// Start, stop and restart of a call slot's DSP RTP session, with the media host route and
// the line-state share's media items.
#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include "callmgr/config_file.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "callmgr/line_state_share.h"
#include "phonecore/call.h"
#include "phonecore/host_routes.h"
#include "phonecore/media.h"
#include "phonecore/uglib.h"
#include "slot_media_records.h"

namespace {

namespace flash = callmgr::flash;

// rfc_flags bit: a host route to each media peer through the VoIP interface.
constexpr uint32_t kMediaHostRoutes = 0x4;
// Session states of vnh_SetRtpSessionState.
constexpr int kRtpStopped = 0;
constexpr int kRtpRunning = 3;

// Reports the slot's packet period (ms) and remote address; slots 0 and 1 only.
void reportMedia(int chid, int ssid, uint16_t periodMs, const char* address) {
    // The share has items for the first two slots alone, so media of a further slot goes
    // unreported.
    if (ssid != 0 && ssid != 1) return;
    voip_line_state_share_id_set(
        chid, ssid == 0 ? VOIP_LS_PACKET_PERIOD_0 : VOIP_LS_PACKET_PERIOD_1, &periodMs);
    // 16 bytes hold the longest dotted IPv4 text, 15 characters and the terminator; snprintf cuts
    // anything longer.
    char text[16];
    snprintf(text, sizeof text, "%s", address);
    voip_line_state_share_id_set(chid, ssid == 0 ? VOIP_LS_REMOTE_MEDIA_0 : VOIP_LS_REMOTE_MEDIA_1,
                                 text);
}

}  // namespace

// Returns 1 once the DSP is configured and 0 on failure. tessivo_core_start_media stores that
// value in stream_running.
int media_stream_start_with_dsp(TessivoCore* lc, int ssid) {
    phonecore::SlotMediaRecords records;
    if (phonecore::buildSlotMediaRecords(records, lc, ssid) != 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "%s: GetRtpCfgFromSession failed\n", __func__);
        return 0;
    }
    // These names refer to the members of records, so the changes to payload.cfg_g below reach the
    // DSP.
    auto& [rtp, rtcp, t38Udp, payload, t38Payload] = records;
    const int chid = lc->chid;
    // Asked before the first DSP setter, so a refusal leaves the channel's configuration
    // unchanged.
    if (vnh_VoipResourceCheck(chid, payload.codec_key) == 0) return 0;  // no DSP resources
    const int echoCanceller = static_cast<int>(flash::read(flash::g168_echo_canceller, chid));
    const tessivo_call* call = lc->call[ssid];
    // T.38 needs no RTP session: its two configurations are set and the function returns without
    // reporting media or starting RTP.
    if (call->image.ready) {
        vnh_SetG168Lec(chid, echoCanceller);
        vnh_SetT38UdpConfig(&t38Udp);
        vnh_SetT38PayloadType(&t38Payload);
        return 1;
    }
    switch (call->fax_state) {
        case MODEM_RUN:
        case MODEM_RUN2:
            payload.cfg_g = 13;
            // The echo canceller is switched off for modem calls unless modem_lec is set. The
            // other branches write the line's setting again, which restores it for the next call.
            if (!g_app_config.modem_lec) vnh_SetG168Lec(chid, 0);
            break;
        case FAX_RUN2:
        case FAX_RUN3:
            vnh_SetG168Lec(chid, echoCanceller);
            payload.cfg_g = 13;
            break;
        default:
            vnh_SetG168Lec(chid, echoCanceller);
    }
    char remote[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &rtp.remIp, remote, sizeof remote);
    reportMedia(chid, ssid, static_cast<uint16_t>(10 * payload.frames_per_packet), remote);
    vnh_SetRtpConfig(&rtp);
    if (rtcp.interval_ms != 0) vnh_SetRtcpConfig(&rtcp);
    vnh_SetRtpPayloadType(&payload);
    // Comes last so that the session starts running with its addresses and payload types in place.
    vnh_SetRtpSessionState(chid, tessivo_dsp_session(ssid), kRtpRunning);
    return 1;
}

// A slot that is not running is left alone, so a repeated stop has no effect.
void media_stream_stop_with_dsp(TessivoCore* lc, int ssid) {
    if (ssid < 0 || ssid >= TESSIVO_CALL_SLOTS || !lc->stream_running[ssid]) return;
    lc->stream_running[ssid] = 0;
    vnh_SetRtpSessionState(lc->chid, tessivo_dsp_session(ssid), kRtpStopped);
    // A period of 0 and an empty address replace the values reported at the start.
    reportMedia(lc->chid, ssid, 0, "");
    if (flash::rfcFlags() & kMediaHostRoutes) qlx_del_voip_interface_route(lc, ssid);
}

int tessivo_core_start_media(TessivoCore* lc, int ssid, tessivo_call*) {
    if (ssid < 0 || ssid >= TESSIVO_CALL_SLOTS) return -1;
    if (lc->stream_running[ssid]) media_stream_stop_with_dsp(lc, ssid);
    // The route is added before the DSP starts, so that the first packets can already use it.
    if (flash::rfcFlags() & kMediaHostRoutes) qlx_add_voip_interface_route(lc, ssid);
    lc->stream_running[ssid] = media_stream_start_with_dsp(lc, ssid);
    if (lc->stream_running[ssid] != 1) return -1;
    // The call counts as connected only after its media has started.
    SetCallState(lc->chid, ssid, &lc->call[ssid]->state, LCStateConnected);
    return 0;
}
