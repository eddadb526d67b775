// The SDP context's session template for callers outside the context: the local offer of
// an incoming call starts from it.
#include "phonecore/sdp_offer_answer.h"
#include "sdp_context_internal.h"

sdp_message_record* sdp_context_template(sdp_context* ctx) {
    return ctx != nullptr ? phonecore::sdp::sessionTemplate(ctx) : nullptr;
}
