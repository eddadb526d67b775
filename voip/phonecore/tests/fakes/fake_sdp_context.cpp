// Stand-ins for the SDP offer and answer context and the media records.
#include "phonecore/conference_entry.h"
#include "phonecore/media.h"
#include "phonecore/offer_answer_checks.h"
#include "phonecore/sdp_offer_answer.h"

__attribute__((weak)) extern const sdp_handler tessivo_sdp_handler = {};

__attribute__((weak)) sdp_context* sdp_handler_create_context(const sdp_handler* handler,
                                                              const char*, const char*) {
    auto* ctx = new sdp_context{};
    ctx->callbacks = handler;
    return ctx;
}
__attribute__((weak)) void sdp_context_set_call(sdp_context* ctx, tessivo_call* call) {
    ctx->call = call;
}
__attribute__((weak)) void sdp_context_release(sdp_context* ctx) {
    delete ctx;
}
__attribute__((weak)) int GetRtpCfgFromSession(vnh_rtp_config_t*, vnh_rtcp_config_t*,
                                               vnh_t38_udp_config_t*, vnh_payload_config_t*,
                                               vnh_t38_payload_config_t*, TessivoCore*, int) {
    return -1;
}

// No offer or answer is made: calls get no SDP and no media.
__attribute__((weak)) const char* qlx_sdp_context_get_answer_by_ev(sdp_context*, sua_event*) {
    return nullptr;
}
__attribute__((weak)) void qlx_sdp_context_read_answer_by_ev(sdp_context*, sua_event*) {}
__attribute__((weak)) void qlx_sdp_context_read_answer_by_sdp(sdp_context*, sipc_message_record*) {}
__attribute__((weak)) const char* sdp_context_make_offer(sdp_context*) {
    return nullptr;
}
__attribute__((weak)) int sdp_context_status(const sdp_context*) {
    return 488;
}
__attribute__((weak)) sdp_message_record* sdp_context_template(sdp_context*) {
    return nullptr;
}
__attribute__((weak)) int sdp_message_set_as_body(sipc_message_record*, sdp_message_record*) {
    return -1;
}
__attribute__((weak)) int tessivo_dsp_session(int ssid) {
    return ssid == 1 ? 1 : 0;
}
__attribute__((weak)) int tessivo_core_start_media(TessivoCore*, int, tessivo_call*) {
    return -1;
}
__attribute__((weak)) void media_stream_stop_with_dsp(TessivoCore*, int) {}
__attribute__((weak)) int GetConfCfgFromSession(vnh_conference_entry_t*, TessivoCore*, int) {
    return -1;
}
