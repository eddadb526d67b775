// Host routes to media peers through the line's VoIP interface, set by running the
// system's route program "/bin/route" as a child process.
#pragma once

#include "phonecore/line_core.h"

// Wait for the route program at most this long; it is then killed.
constexpr int ROUTE_PROGRAM_TIMEOUT_MS = 2000;

namespace phonecore::routes {
// Replaces the bound (tests shorten it); 0 or less restores ROUTE_PROGRAM_TIMEOUT_MS.
void setTimeoutMs(int milliseconds);
}  // namespace phonecore::routes

// Runs `path` with the argument vector `argv` (its first slot is set to `path`, the
// vector ends with null) and the environment "PATH=/bin:/usr/bin:/etc:/sbin:/usr/sbin".
// 0 once the child runs or, with `wait` set, once it has ended; 255 when no child could
// be made. A child that does not end within the bound is killed and logged; a non-zero
// exit status is logged.
int qlx_run_command(const char* path, char** argv, int wait);
// The same with up to 22 text arguments; `count` of 0 or less runs the program alone.
int qlx_run_commandl(const char* path, int count, int wait, ...);

// Adds the host route of the slot's media peer: 1 when the route program was run, 0 when
// the slot's media records could not be built or the peer is not an IPv4 address (a peer
// over IPv6 gets no route).
int qlx_add_voip_interface_route(TessivoCore* lc, int ssid);
// Removes it: 1 when the route program was run, 0 when another line still has media
// running, the records could not be built or the peer is not an IPv4 address.
int qlx_del_voip_interface_route(TessivoCore* lc, int ssid);
