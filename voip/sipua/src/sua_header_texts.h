// The fixed header values the layer puts on the requests it builds for a call.
#pragma once

#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"

namespace sua_texts {

constexpr const char* kAllowEvents = "dialog, message-summary, refer, reg, ua-profile";
constexpr const char* kAllow =
    "INVITE, ACK, OPTIONS, BYE, CANCEL, UPDATE, INFO, SUBSCRIBE, NOTIFY, MESSAGE, PRACK, REFER";
constexpr const char* kSupported = "timer, eventlist, replaces, tdialog";

// Adds "Allow-Events" and Allow; 0 or the first error.
inline int addAllowHeaders(sipc_message_record* request) {
    const int added = sipc_message_add_header(request, "Allow-Events", kAllowEvents);
    return added != 0 ? added : sipc_message_add_allow(request, kAllow);
}

}  // namespace sua_texts
