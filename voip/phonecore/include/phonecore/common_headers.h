// Header values that every request and answer of the phone core carries: Allow-Events,
// Allow and the Supported list, whose last items follow the proxy block in use and the
// global flags.
#pragma once

#include <string>

struct sipc_message_record;

// The event packages the unit subscribes to and accepts.
inline constexpr const char* TESSIVO_ALLOW_EVENTS =
    "dialog, message-summary, refer, reg, ua-profile";
// The methods the unit handles.
inline constexpr const char* TESSIVO_ALLOW =
    "INVITE, ACK, OPTIONS, BYE, CANCEL, UPDATE, INFO, SUBSCRIBE, NOTIFY, MESSAGE, PRACK, REFER";

// "eventlist, replaces, tdialog", then ", timer" when the SessionUpdateTimer of proxy
// block `proxy_block` of line `chid` is not 0, then ", 100rel" unless bit 0x1 of rfc_flags
// is set.
std::string tessivo_supported_value(int chid, int proxy_block);

// Adds "Supported" (for the block in use), "Allow-Events" and the Allow list, in this
// order. 0, or the first failing add's status.
int tessivo_add_capability_headers(sipc_message_record* message, int chid, int proxy_block);
