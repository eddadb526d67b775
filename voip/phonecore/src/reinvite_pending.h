// The re-INVITE a call slot has sent and not yet seen answered (hold, resume, fax switch or
// MCID), so that a failure can put the call back where it was and a 491 can send the same
// request once more after the back-off of RFC 3261 section 14.1.
#pragma once

#include "phonecore/line_core.h"

struct sua_event;

namespace phonecore {

enum class ReinviteKind { Hold, Resume, Fax, Mcid };

// Remembers that the slot's call sent a re-INVITE of that kind while it was in
// `previous_state` (the state to go back to when it fails). `fax_port` and `fax_state`
// are the fax request's arguments.
void noteReinviteSent(TessivoCore* lc, int ssid, ReinviteKind kind, int previous_state,
                      int fax_port = 0, int fax_state = 0);
// The slot's call got a final answer to its re-INVITE (or ended): nothing is pending.
void clearReinvite(TessivoCore* lc, int ssid);

// True when the event's request is a re-INVITE or UPDATE inside an established dialog (its
// To carries a tag), not the INVITE that set up the call.
bool inDialogRequest(const sua_event* event);
// The failure of an in-dialog re-INVITE or UPDATE of the slot's call: 491 sends it again
// once after 2.1 to 4 s; 481, 408 and a timeout end the call with BYE; 401/407 are
// answered with credentials, 422 is resent by the user-agent layer, a refused T.38 offer
// falls back to audio; other statuses put the call back in the state it had before.
// Returns 0.
int reinviteFailed(TessivoCore* lc, int ssid, int status, sua_event* event);

// From the call-failure handling: a 488 to the T.38 offer of a fax switch re-offers audio
// with PCMA and keeps the call; true when that applied.
bool faxFallback(TessivoCore* lc, int ssid);
// Ends the slot's failed call: busy tone, busy and warning timers, session idle, media
// stopped, the call freed; then the line's state (`transfer`: the failed call was a
// transfer target, so the other session gets the line back).
void endFailedCall(TessivoCore* lc, int ssid, bool transfer);

}  // namespace phonecore
