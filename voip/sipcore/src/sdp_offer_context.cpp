// The negotiation context: a call's remote and local descriptions and the owner's word.
#include "sdp_detail.h"
#include "sipcore/sdp_negotiation.h"

// Keeps two description pointers and one number for a call. A new context is zeroed, so both
// descriptions start as null and the number as 0. The setters store the pointer itself, and
// freeing the context destroys whatever both slots then hold, so one record must not sit in both.
int sdp_offer_context_create(sdp_offer_context** context_out) {
    if (context_out == nullptr) return -1;
    *context_out = sdp_detail::allocZeroed<sdp_offer_context>();
    return *context_out != nullptr ? 0 : -1;
}

void sdp_offer_context_free(sdp_offer_context* context) {
    if (context == nullptr) return;
    sdp_message_destroy(context->remote);
    sdp_message_destroy(context->local);
    sipc_mem_release(context);
}

int sdp_offer_context_set_user_data(sdp_offer_context* context, std::int32_t word) {
    if (context == nullptr) return -1;
    context->user_data = word;
    return 0;
}

std::int32_t sdp_offer_context_get_user_data(const sdp_offer_context* context) {
    return context != nullptr ? context->user_data : 0;
}

// The earlier remote description is not destroyed here; a caller that swaps it must fetch and
// release the old one itself.
int sdp_offer_context_set_remote(sdp_offer_context* context, sdp_message_record* sdp) {
    if (context == nullptr) return -1;
    context->remote = sdp;
    return 0;
}

int sdp_offer_context_set_local(sdp_offer_context* context, sdp_message_record* sdp) {
    if (context == nullptr) return -1;
    context->local = sdp;
    return 0;
}

sdp_message_record* sdp_offer_context_get_remote(const sdp_offer_context* context) {
    return context != nullptr ? context->remote : nullptr;
}

sdp_message_record* sdp_offer_context_get_local(const sdp_offer_context* context) {
    return context != nullptr ? context->local : nullptr;
}
