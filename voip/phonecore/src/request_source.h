// Where a received request came from, and whether that is the unit itself or one of the
// line's servers.
#pragma once

#include <string>

struct TessivoCore;
struct sipc_message_record;

namespace phonecore {

// The address the request was received from: its top Via's "received" parameter (which
// the user-agent layer adds when the Via names another host), else the Via host; empty
// without a Via.
std::string requestSource(const sipc_message_record* request);

// The host of a URI text; empty when it does not parse.
std::string hostOfUri(const char* text);

// True when `address` is one of the unit's own: an address of one of its network
// interfaces or a line's bound VoIP address.
bool isOwnAddress(const TessivoCore* ports, int lines, const std::string& address);

// True when `address` is the registrar or outbound proxy of one of the line's proxy
// configurations (host names are resolved).
bool isLineServer(const TessivoCore* lc, const std::string& address);

}  // namespace phonecore
