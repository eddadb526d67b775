// The phone core's four SDP callbacks and their helpers: which audio payloads go into an
// offer, which payloads of a remote offer are taken, and what a remote answer means for
// the call's audio and image streams (codec key, telephone events, voice-band data,
// redundancy, G.711.1 mode set).
#pragma once

#include <stdint.h>

#include "phonecore/call.h"
#include "phonecore/sdp_context.h"

struct media_profile;

// The phone core's callback table (the four functions below in slot order).
extern const sdp_handler tessivo_sdp_handler;

// -1 refuse, 0 take without a codec (telephone events, voice-band data), 1 take as codec.
int tessivo_accept_audio_offer(sdp_context* ctx, sdp_media_payload* payload);
// Adds the line's audio payloads to the offer being written; 0.
int tessivo_write_audio_offer(sdp_context* ctx);
// 0, or -1 for a redundancy or voice-band-data payload the line cannot use or a dynamic
// payload the offer did not carry.
int tessivo_read_audio_answer(sdp_context* ctx, sdp_media_payload* payload);
// 0.
int tessivo_read_image_answer(sdp_context* ctx, sdp_media_payload* payload);

// -1 unusable, 0 usable but no codec, 1 usable codec.
int tessivo_payload_is_supported(sdp_media_payload* payload, media_profile* profile);
// 1 not a voice-band-data payload, or one that was taken; -1 one with another codec than
// PCMU or PCMA.
int tessivo_vbd_payload_check(tessivo_stream_params* audio, const sdp_media_payload* payload);
// "mode-set=a,b,..." of the non-zero modes; empty when none. The text lives in a buffer
// that the next call overwrites.
const char* tessivo_mode_set_format(const uint8_t modes[WB_MODE_SET_SIZE]);
// The modes of the first "mode-set=" lists of `fmtp` (at most 4), else the defaults; 0.
int tessivo_mode_set_parse(const char* fmtp, const uint8_t defaults[WB_MODE_SET_SIZE],
                           uint8_t modes[WB_MODE_SET_SIZE]);
