// Temporary test scaffolding until the call manager's services library is on main:
// the three symbols the protocol core calls, recording what they were asked.
#include <cstdint>
#include <string>
#include <vector>

int qlx_debug_mask = 15;
std::uint32_t g_shim_feature_flags = 0;
std::vector<std::string> g_shim_log;

extern "C" int qlx_log_write(unsigned mask, const char* text) {
    g_shim_log.push_back(std::to_string(mask) + " " + text);
    return 0;
}

std::uint32_t qlx_feature_flags() {
    return g_shim_feature_flags;
}
