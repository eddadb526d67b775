// Pieces the SDP context's offer, answer and answer reader share.
#pragma once

#include "phonecore/sdp_context.h"
#include "sipcore/sdp_message.h"

namespace phonecore::sdp {

// Replace what a slot holds, releasing the old record or text.
void replaceRecord(sdp_message_record** slot, sdp_message_record* record);
void replaceText(char** slot, char* text);
// A new description with the session lines of an offer or answer (v=, o=, s=, c=, t=); the
// context's session version goes up by one. Null when memory runs out.
sdp_message_record* sessionTemplate(sdp_context* ctx);
// Appends "m=<media> <port> <protocol>"; its index, or -1.
int appendMedia(sdp_message_record* sdp, const char* media, int port, const char* protocol);
// Adds the payload's format to media `level` with its rtpmap, fmtp and gpmd attributes, and
// its b=AS line when the media has none yet.
void addPayload(sdp_message_record* sdp, int level, const sdp_media_payload& payload);
// The description's text (sipc_mem_release), or null.
char* serialize(const sdp_message_record* sdp);

}  // namespace phonecore::sdp

namespace phonecore::sdp {

// The direction of a level from its first direction attribute (sdp_direction); -1 when it
// has none.
int levelDirection(const sdp_message_record* sdp, int level);
// The connection address of a media line, else of the session; null when neither has one.
const char* mediaAddress(const sdp_message_record* sdp, int level);

}  // namespace phonecore::sdp
