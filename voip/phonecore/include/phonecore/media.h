// The DSP media of a session: the voice library's RTP, RTCP, T.38 and payload records
// built from the call's negotiated streams and the line's settings, and the start, stop
// and restart of the DSP RTP session.
//
// Call slot 2 (the conference-server call) runs on DSP session 0 (tessivo_dsp_session).
#pragma once

#include "phonecore/line_core.h"
#include "voiceapi.h"

struct tessivo_call;

// Fills the five records for the slot's call. 0, or -1 when the slot has no call, the call
// no SDP context, neither stream is ready or the stream has no usable remote address.
int GetRtpCfgFromSession(vnh_rtp_config_t* rtp, vnh_rtcp_config_t* rtcp,
                         vnh_t38_udp_config_t* t38_udp, vnh_payload_config_t* payload,
                         vnh_t38_payload_config_t* t38_payload, TessivoCore* lc, int ssid);
// Configures and starts the DSP session of the slot; 1 when started, 0 when not.
int media_stream_start_with_dsp(TessivoCore* lc, int ssid);
// Stops it when it runs.
void media_stream_stop_with_dsp(TessivoCore* lc, int ssid);
// Restart after an offer and answer: stop when running, add the media host route when
// enabled, start, mark the call connected. 0 when the stream runs, -1 when not. `call` is
// not used: the slot's own call is taken.
int tessivo_core_start_media(TessivoCore* lc, int ssid, tessivo_call* call);
