// Call progress and failures: answers to the line's INVITEs, ACKs, the far end's end of a
// call and calls the user-agent layer released.
#pragma once

#include "phonecore/line_core.h"

struct sua_event;
struct tessivo_call;

// A session without a call (log only).
void tessivo_call_proceeding(void);
// Stores the event's call, dialog and transaction ids in the session's call and returns
// it; null, after the log of tessivo_call_proceeding, when the session has no call.
tessivo_call* tessivo_call_take_ids(TessivoCore* lc, int ssid, const sua_event* event);
// 180 or 183 to an outgoing INVITE.
void tessivo_call_ringing(TessivoCore* lc, int ssid, sua_event* event);
// 200 to an INVITE or re-INVITE (and 180/183 with SDP); 0, or -1 when the media could not
// be started.
int tessivo_call_accepted(TessivoCore* lc, int ssid, sua_event* event);
// A final failure with `status` (-110 for a timeout); 0. When the event's request is a
// re-INVITE or UPDATE inside the call's dialog (its To has a tag), the call stays: 491
// sends this side's hold, resume, fax or MCID re-INVITE again once after 2.1 to 4 s, 481,
// 408 and -110 end it with BYE and the busy tone, other statuses put it back in its
// previous state. Otherwise the call ends (busy tone, the line's next state).
int tessivo_call_failure(TessivoCore* lc, int ssid, int status, sua_event* event);
// Counts a failed call in the line-state share.
void tessivo_count_call_failure(int chid, int status);
// ACK for a 200 to an INVITE; 0, or -1 without a call.
int qlx_sua_call_ack(TessivoCore* lc, int ssid, sua_event* event);
// ACK for a 200 that arrives for the session's previous call (it crossed this side's
// CANCEL or BYE), then BYE to end the session it set up; 0.
int qlx_sua_call_ack_for_cancel(TessivoCore* lc, int ssid, sua_event* event);
// The far end ended the call; 0.
int tessivo_call_closed(TessivoCore* lc, int ssid, sua_event* event);
// The same while the line is in a network conference; 0.
int tessivo_call_terminated_3way_on_server(TessivoCore* lc, int ssid, sua_event* event);
// The user-agent layer released call `cid`; 0.
int tessivo_release_unreached_call(TessivoCore* lc, int ssid, int cid);
