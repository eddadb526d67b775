// Pieces of the incoming-call handling shared by the line finder, the admission of new
// INVITEs and the handling of requests outside calls.
#pragma once

struct TessivoCore;
struct sua_event;

namespace phonecore {

// The line a new request is for, or -1. *answered is set when the request was refused
// here already (603 to a direct IP call on a unit that refuses them).
int channelForRequest(TessivoCore* ports, sua_event* event, bool* answered);

// Answers, under the user-agent lock, the server transaction of the event's request with
// `status` and no body: through the call's transaction for an INVITE, through the layer's
// own list for a request outside calls.
void answerRequest(const sua_event* event, int status);

}  // namespace phonecore
