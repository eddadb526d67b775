// The line-state share: the call manager's line status and SIP and call counters in a
// System V shared-memory segment that the OMCI side reads.
//
// The call manager creates (or finds) the segment once at start; from then on every layer
// writes it one item at a time through voip_line_state_share_id_set(), from the main and
// the SIP worker thread, without a lock. The segment stays when the program ends, so the
// OMCI side keeps the last values and a restart keeps the counters. Layout and rules:
// line_state_layout.h.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Item codes of the share (see line_state_layout.h for widths and rules).
enum voip_line_state_code {
    VOIP_LS_CODEC_USED = 0,             // 16-bit OMCI codec code
    VOIP_LS_VOICE_SERVER_STATUS = 1,    // 8-bit: 0 not registered, 1 registered
    VOIP_LS_LINE_STATE = 2,             // 8-bit: 0 idle, 1 in a call, 2 conference
    VOIP_LS_PACKET_PERIOD_0 = 3,        // 16-bit ms
    VOIP_LS_PACKET_PERIOD_1 = 4,        // 16-bit ms
    VOIP_LS_REMOTE_MEDIA_0 = 5,         // text[25]
    VOIP_LS_REMOTE_MEDIA_1 = 6,         // text[25]
    VOIP_LS_FAILED_OUTGOING_CALLS = 9,  // 32-bit, set
    VOIP_LS_MAX_CALL_SETUP_MS = 10,     // 32-bit, max
    VOIP_LS_CALLS_ENDED_WITH_STATUS = 11,
    VOIP_LS_ABANDONED_DIALLING = 12,
    VOIP_LS_MAX_OFFHOOK_MS = 13,    // 32-bit, max
    VOIP_LS_JITTER_OVERRUNS = 18,   // adds a 16-bit value
    VOIP_LS_JITTER_UNDERRUNS = 19,  // adds a 16-bit value
    VOIP_LS_INVITE_RECEIVED = 21,
    VOIP_LS_INVITE_RETRANSMISSION_RECEIVED = 22,
    VOIP_LS_OTHER_REQUEST_RECEIVED = 23,
    VOIP_LS_REQUEST_RETRANSMISSION_RECEIVED = 24,
    VOIP_LS_RESPONSE_RECEIVED = 25,
    VOIP_LS_RESPONSE_RETRANSMISSION_RECEIVED = 26,
    VOIP_LS_INVITE_SENT = 27,
    VOIP_LS_INVITE_RETRANSMISSION_SENT = 28,
    VOIP_LS_OTHER_REQUEST_SENT = 29,
    VOIP_LS_REQUEST_RETRANSMISSION_SENT = 30,
    VOIP_LS_RESPONSE_SENT = 31,
    VOIP_LS_INVITE_RESPONSE_RESENT = 32,
    VOIP_LS_UNREACHABLE_DESTINATION = 33,
    VOIP_LS_CALLS_FAILED_TIMEOUT = 35,
    VOIP_LS_CALLS_FAILED_OTHER = 36,
    VOIP_LS_REGISTRATION_FAILURES = 37,
    VOIP_LS_HOOK_STATE = 39,  // 8-bit: 0 on hook, 1 off hook
};

// Creates the segment (mode 0666) or attaches the existing one and ORs the supported
// codec list into it. 0, or -1 after printing why (the segment is then removed and the
// call manager goes on without it).
int voip_line_state_share_init(void);

// The attached segment in *share; -1 (with a message) when none is attached.
int voip_line_state_share_get(unsigned char** share);

// Writes item `code` of `line` from *value, whose width is that of the item: an 8-, 16-
// or 32-bit number in host order (a 16-bit one for the Add16 items 18 and 19), or a text
// for the Copy items. The counters of the Increment items ignore `value` (it may be
// NULL). Only line 0 is kept; other lines, codes above 43 and a missing value where one
// is needed change nothing.
void voip_line_state_share_id_set(int line, unsigned int code, const void* value);

// Detaches and removes the segment (used when the start fails).
void voip_line_state_share_stop(void);

#ifdef __cplusplus
}
#endif
