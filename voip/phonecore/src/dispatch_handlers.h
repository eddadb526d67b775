// The dispatcher's handlers of the call events that need more than one call: each runs
// after the call lookup found the event's line `lc` and session `ssid`.
#pragma once

struct TessivoCore;
struct sua_event;

namespace phonecore::dispatch {

// The line and session of a call event, found by tessivo_process_call, with the type's
// logs of the outcome and of the event's name. False when the event belongs to no line
// (it is then dropped).
bool lookupCall(TessivoCore* ports, sua_event* event, int* chid, int* ssid);

// SUA_CALL_ANSWERED: a 200 to one of the line's INVITEs (or to one of a call that ended).
void onAnswered(TessivoCore* ports, sua_event* event);
// SUA_CALL_ACK: the ACK that completes an answered INVITE or re-INVITE.
void onAck(TessivoCore* lc, int ssid, sua_event* event);
// SUA_CALL_CANCELLED and SUA_CALL_CLOSED: the far end ended the call.
void onCallEnded(TessivoCore* lc, int ssid, sua_event* event);
// SUA_CALL_MESSAGE_NEW: a request inside a call.
void onRequestInCall(TessivoCore* lc, int ssid, sua_event* event);
// SUA_CALL_MESSAGE_REQUESTFAILURE: a request of the line's inside a call failed.
void onRequestFailedInCall(TessivoCore* ports, sua_event* event);
// SUA_CALL_RELEASED: the user-agent layer released a call.
void onReleased(TessivoCore* lc, int ssid, sua_event* event);

}  // namespace phonecore::dispatch
