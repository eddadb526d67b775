// Fixed system paths under one relocatable root.
//
// Every program of the unit uses fixed paths ("/tmp/ipdr/state", "/var/tmp/ipdr/...").
// Each program defines its paths in one place and passes them through rootedPath(),
// which puts them under the directory named by the environment variable ONU_ROOT.
// With ONU_ROOT unset, empty or "/", the paths are exactly the fixed ones; tests set
// ONU_ROOT to a temporary folder so that they never touch the real paths.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace onu {

// The root directory taken from ONU_ROOT, without a trailing '/'; empty for "/".
inline std::string rootPrefix() {
    const char* root = std::getenv("ONU_ROOT");
    std::string prefix = root ? root : "";
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    return prefix;
}

// `fixed` (an absolute path) under the root directory.
inline std::string rootedPath(std::string_view fixed) {
    return rootPrefix() + std::string(fixed);
}

}  // namespace onu
