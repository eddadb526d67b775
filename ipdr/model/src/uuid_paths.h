// Where the UUID generator keeps its state across runs.
#pragma once

namespace ipdr::detail {

// Fixed paths of the generator's files; used through onu::rootedPath.
inline constexpr const char* kUuidStatePath = "/tmp/ipdr/state";
inline constexpr const char* kUuidNodeIdPath = "/tmp/ipdr/nodeid";

}  // namespace ipdr::detail
