// The identity a line presents in its calls' From and P-Preferred-Identity.
#pragma once

#include <string>

struct TessivoCore;
struct tessivo_proxy_config;

// The configuration's identity when it has one; otherwise one made from the line's proxy
// block in use and its address: "sip:<address>" without a user, "sip:<user>@<address>"
// without a display name, else "\"<display name>\" <sip:<user>@<address>>".
std::string tessivo_line_identity(const TessivoCore* lc, const tessivo_proxy_config* cfg);
