// Stand-ins for the SDP offer and answer context and the media records.
#include "phonecore/media.h"
#include "phonecore/offer_answer_checks.h"
#include "phonecore/sdp_offer_answer.h"

__attribute__((weak)) extern const sdp_handler tessivo_sdp_handler = {};

// Both string arguments are ignored; members other than the handler keep their initial values.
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
// Fails and leaves all five output records unwritten.
__attribute__((weak)) int GetRtpCfgFromSession(vnh_rtp_config_t*, vnh_rtcp_config_t*,
                                               vnh_t38_udp_config_t*, vnh_payload_config_t*,
                                               vnh_t38_payload_config_t*, TessivoCore*, int) {
    return -1;
}
