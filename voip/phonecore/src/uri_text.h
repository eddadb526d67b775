// Small pieces of SIP URI text that the phone core writes itself: a host as it stands in
// a URI (an IPv6 address in brackets).
#pragma once

#include <string>
#include <string_view>

namespace phonecore {

inline std::string uriHost(std::string_view host) {
    if (host.find(':') != std::string_view::npos && !host.empty() && host.front() != '[')
        return "[" + std::string(host) + "]";
    return std::string(host);
}

}  // namespace phonecore
