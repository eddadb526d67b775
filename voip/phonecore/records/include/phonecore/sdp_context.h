// The per-call SDP offer and answer context, its table of four codec callbacks and the
// payload record handed to them.
//
// The context builds the local offer, answers a remote offer and reads a remote answer;
// every audio payload goes through the sdp_handler callbacks, which decide what is
// offered, taken and used (phonecore/offer_answer_checks.h). Texts in an
// sdp_media_payload point into the remote SDP or belong to the callback; the context
// never releases them.
#pragma once

#include "sipcore/sdp_negotiation.h"

struct sdp_message_record;
struct tessivo_call;
struct sdp_context;

// One payload as handed to and from the callbacks; cleared before use.
struct sdp_media_payload {
    int media_index;  // media line index
    int pt;           // payload type number
    int local_port;   // set by accept_audio_offer; 0 or less: not taken
    int remote_port;
    int bandwidth;         // the media line's first b= value, 0 when absent
    const char* protocol;  // media protocol; "RTP/AVP" when empty in an offer
    int reserved1[2];
    const char* address;  // connection address of the line, else of the session
    int reserved2[2];
    const char* a_rtpmap;  // attribute values after the payload number, or null
    const char* a_fmtp;
    const char* a_gpmd;
    int red_primary;  // primary payload type of a redundancy payload, -1 when refused
};

// The four codec callbacks. Results: see phonecore/offer_answer_checks.h.
struct sdp_handler {
    int (*accept_audio_offer)(sdp_context* ctx, sdp_media_payload* payload);
    int (*write_audio_offer)(sdp_context* ctx);
    int (*read_audio_answer)(sdp_context* ctx, sdp_media_payload* payload);
    int (*read_image_answer)(sdp_context* ctx, sdp_media_payload* payload);
};

struct sdp_context {
    const sdp_handler* callbacks;
    char* local_address;  // o= and c= address; may be empty until the first answer
    char* rtp_localip;    // never set by the phone core; released with the context
    char* user_name;      // o= user; "-" when none was given
    tessivo_call* call;
    sdp_message_record* local_offer;
    char* local_offer_text;
    sdp_message_record* local_answer;
    char* local_answer_text;
    sdp_message_record* remote_sdp;  // the last remote offer or answer
    int status;                      // outcome of the last negotiation: 200, 415 or 488
    int writing_offer;               // 1 while write_audio_offer runs
    int session_version;             // o= version; every offer and answer adds 1
    int remote_direction;            // sdp_direction (SDP_SENDRECV..) of the last remote offer
};
