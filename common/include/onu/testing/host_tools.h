// Test support: tests that need something of the build machine (a tool such as tshark or
// sipp, root, network namespaces). Outside CI such a test skips with the reason when it is
// missing; under CI (CI=true) it fails, so that a machine set up wrong never passes quietly.
//
//   TEST(Wire, Decodes) {
//       ONU_NEED(onu::testing::missingTools({"tshark", "text2pcap"}));
//       ...
//   }
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>

namespace onu::testing {

// True when the tests run in CI (CI=true), where nothing may be skipped for want of a tool.
inline bool inCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// The path of program `name` on PATH (or `name` itself when it holds a '/' and can be run),
// empty when there is none.
inline std::string findTool(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // Administration tools (ip, kamailio) live in sbin, which a user's PATH may lack.
    for (const char* dir : {"/usr/sbin", "/sbin"}) {
        const std::string candidate = std::string(dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// "" when every tool is there, else what is missing, for ONU_NEED.
inline std::string missingTools(std::initializer_list<const char*> names) {
    std::string missing;
    for (const char* name : names) {
        if (findTool(name).empty()) missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    return missing.empty() ? "" : "not installed: " + missing + " (scripts/deps.sh installs them)";
}

// "" when the test runs as root, else the reason, for ONU_NEED.
inline std::string missingRoot() {
    return geteuid() == 0 ? "" : "needs root (network namespaces, captures)";
}

}  // namespace onu::testing

// Skips the test with `missing` (a reason) when it is not empty, or fails it under CI.
#define ONU_NEED(missing)                                           \
    do {                                                            \
        const std::string onu_need_reason_ = (missing);             \
        if (!onu_need_reason_.empty()) {                            \
            if (::onu::testing::inCi()) FAIL() << onu_need_reason_; \
            GTEST_SKIP() << onu_need_reason_;                       \
        }                                                           \
    } while (0)
