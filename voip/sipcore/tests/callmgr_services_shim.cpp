// Temporary test scaffolding until the call manager's configuration copy is on main: the
// feature-flag word the URI formatter reads.
#include <cstdint>

std::uint32_t g_shim_feature_flags = 0;

std::uint32_t qlx_feature_flags() {
    return g_shim_feature_flags;
}
