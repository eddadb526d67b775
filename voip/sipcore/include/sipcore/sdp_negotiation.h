// The two rewrites the phone core applies to a call's local description before a
// re-INVITE or an answer, and the negotiation context that holds a call's descriptions.
//
// The fax rewrite turns the first media into a T.38 fax media ("image", "udptl") or back
// into G.711 audio; the hold rewrite sets the media direction everywhere in a description
// and, for every direction but sendrecv, the connection addresses to "0.0.0.0". Both work
// in place; every text they store is a fresh copy from the allocation hooks.
#pragma once

#include <cstdint>

#include "sipcore/sdp_message.h"

// Media directions; the words are also the attribute names that mark them.
enum sdp_direction : int {
    SDP_SENDRECV = 0,
    SDP_SENDONLY = 1,
    SDP_RECVONLY = 2,
    SDP_INACTIVE = 3,
};

// fax_port not 0: the first media becomes "m=image <fax_port> udptl t38" with the T.38
// attributes, "Fax" and "sendrecv" (the only media of a description without media).
// fax_port 0: the first media's payloads and attributes become one G.711 payload (PCMA,
// payload 8, when pcma is non-zero; else PCMU, payload 0) with its rtpmap, "Fax" and
// "sendrecv"; an image media turns back into "audio" "RTP/AVP" on the same port.
// 0 done; -1 the way back to audio on a description without media; -2 no description or a
// port outside 0 to 65535; -4 out of memory. On failure the description is unchanged.
[[nodiscard]] int sipc_negotiation_sdp_message_put_on_fax(sdp_message_record* sdp, int fax_port,
                                                          int pcma);

// Sets the direction at the session level and at every media: the level's first direction
// attribute is renamed to the wanted word; a media without one gains it (the session level
// gains nothing). For every direction but SDP_SENDRECV, the session connection's and each
// media's first connection's address become "0.0.0.0". 0 done, also for no description;
// -2 a direction outside 0 to 3 (nothing changed); -4 out of memory (the description stays
// whole but may be rewritten in part).
[[nodiscard]] int sipc_negotiation_sdp_message_put_on_hold(sdp_message_record* sdp, int direction);

// A call's remote and local descriptions, owned by the context, and one word for the owner.
struct sdp_offer_context {
    std::int32_t user_data;
    sdp_message_record* remote;  // optional
    sdp_message_record* local;   // optional
};

// 0 and an empty context; -1 (and null) when memory runs out or the place is missing.
[[nodiscard]] int sdp_offer_context_create(sdp_offer_context** context_out);
// Destroys the remote, then the local description, then the context; null is ignored.
void sdp_offer_context_free(sdp_offer_context* context);
// 0; -1 without context.
int sdp_offer_context_set_user_data(sdp_offer_context* context, std::int32_t word);
// The word; 0 without context.
std::int32_t sdp_offer_context_get_user_data(const sdp_offer_context* context);
// Stores the description, which the context then owns; the one it held is NOT released
// (whoever swaps a description destroys the old one first). 0; -1 without context.
int sdp_offer_context_set_remote(sdp_offer_context* context, sdp_message_record* sdp);
int sdp_offer_context_set_local(sdp_offer_context* context, sdp_message_record* sdp);
// The description, lent; null without context.
sdp_message_record* sdp_offer_context_get_remote(const sdp_offer_context* context);
sdp_message_record* sdp_offer_context_get_local(const sdp_offer_context* context);
