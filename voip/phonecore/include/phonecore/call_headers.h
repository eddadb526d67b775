// The header values that every call request and answer of the phone core carries
// (Supported, Allow-Events, Allow), the session-timer setting of the line's proxy block in
// use, and the replacement of a message's Contacts by a proxy configuration's contact.
#pragma once

#include <string>

#include "phonecore/line_core.h"

struct sipc_message_record;
struct tessivo_proxy_config;

inline constexpr const char* TESSIVO_ALLOW_EVENTS =
    "dialog, message-summary, refer, reg, ua-profile";
inline constexpr const char* TESSIVO_ALLOW =
    "INVITE, ACK, OPTIONS, BYE, CANCEL, UPDATE, INFO, SUBSCRIBE, NOTIFY, MESSAGE, PRACK, REFER";

// The SessionUpdateTimer of the line's proxy block in use (proxy_index); 0: no session
// timer.
int tessivo_session_update_timer(const TessivoCore* lc);
// "eventlist, replaces, tdialog", then ", timer" when the proxy block in use has a
// SessionUpdateTimer, then ", 100rel" unless bit 0x1 of rfc_flags is set.
std::string tessivo_supported_value(const TessivoCore* lc);

// Adds "Allow-Events" and the Allow header; 0 or the first error.
int tessivo_add_allow_headers(sipc_message_record* message);
// Adds "Supported" with the line's value, then "Allow-Events" and Allow; 0 or the first
// error.
int tessivo_add_call_headers(sipc_message_record* message, const TessivoCore* lc);

// Replaces every Contact of the message by one with the configuration's contact. Without
// a configuration, or with an empty contact (the usual case without a NAT address), the
// message keeps its own Contact: 0 then, 1 when replaced, negative when the contact does
// not parse (the message then keeps its own Contact too).
int tessivo_replace_contact(sipc_message_record* message, const tessivo_proxy_config* cfg);
