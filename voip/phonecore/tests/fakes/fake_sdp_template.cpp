// Stand-in for the SDP context's template of a fresh local offer.
#include "phonecore/sdp_offer_answer.h"

__attribute__((weak)) sdp_message_record* sdp_context_template(sdp_context*) {
    return nullptr;
}
