// The per-call SDP context: building the local offer, answering a remote offer and reading
// a remote answer. Media lines are bookkept here; audio payloads go through the context's
// sdp_handler callbacks.
//
// Every answer has one media line per line of the offer: a line that is not taken is
// answered rejected (port 0, the offer's media, protocol and first format).
#pragma once

#include "phonecore/sdp_context.h"

struct sdp_message_record;
struct sipc_message_record;
struct sua_event;

// A new context with copies of the texts ("-" for a missing user name); null when memory
// runs out.
sdp_context* sdp_handler_create_context(const sdp_handler* handler, const char* local_address,
                                        const char* user_name);
void sdp_context_release(sdp_context* ctx);
void sdp_context_set_call(sdp_context* ctx, tessivo_call* call);
tessivo_call* sdp_context_get_call(sdp_context* ctx);
int sdp_context_status(const sdp_context* ctx);

// A new description with the session lines of an offer or answer (v=, o=, s=, c=, t=) and
// no media; the context's session version goes up by one. Null when memory runs out.
sdp_message_record* sdp_context_template(sdp_context* ctx);
// A new offer; its text, kept by the context.
const char* sdp_context_make_offer(sdp_context* ctx);
// Adds one payload to the offer being written; only inside write_audio_offer.
void sdp_context_add_audio_payload(sdp_context* ctx, const sdp_media_payload* payload);
void sdp_media_payload_clear(sdp_media_payload* payload);

// The answer to the SDP of the event's request: its text (kept by the context), or null
// with `status` saying why (415 nothing usable, 488 unusable image media).
const char* qlx_sdp_context_get_answer_by_ev(sdp_context* ctx, sua_event* event);
// The answer to a remote offer given as an SDP record (the first form takes it from the
// event); the context keeps `remote`.
const char* sdp_context_get_answer(sdp_context* ctx, sdp_message_record* remote);
// Reads the SDP of the event's response as the remote answer; sets `status` (200 when a
// stream became ready, else 488).
void qlx_sdp_context_read_answer_by_ev(sdp_context* ctx, sua_event* event);
// Reads the SDP of a message (an ACK) as the remote answer; `status` stays.
void qlx_sdp_context_read_answer_by_sdp(sdp_context* ctx, sipc_message_record* message);
// Reads a remote answer given as an SDP record (the context keeps it); `is_response`
// sets `status` as for a response.
void sdp_context_read_answer(sdp_context* ctx, sdp_message_record* remote, int is_response);

// Puts the SDP text into the message as its body, "application/sdp" with its length.
int sdp_message_set_as_body(sipc_message_record* message, sdp_message_record* sdp);
// The payload type of the first "telephone-event/8000" rtpmap; 0 when none.
int tessivo_core_get_rfc2833_pt(const sdp_message_record* sdp);
// The direction of a media line from its first direction attribute (sdp_direction).
int _sdp_message_get_mline_dir(const sdp_message_record* sdp, int media_index);
// The value of a media line's `name` attribute for payload type `pt` (after the number),
// pointing into the record; null when none.
const char* sdp_payload_attr_value(const sdp_message_record* sdp, int media_index, const char* name,
                                   int pt);
