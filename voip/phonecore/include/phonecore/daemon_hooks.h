// What the phone core asks of the call manager daemon above it, as a table of hooks the
// daemon installs at start. Until then (and in tests) every hook does nothing.
#pragma once

struct tessivo_daemon_hooks {
    // Sends the unsolicited TR-069 line-status message (after each call-log write).
    void (*notify_cwmp_line_status)(void);
};

// Installs the hooks (copied); null restores the defaults. A null entry does nothing.
void tessivo_set_daemon_hooks(const tessivo_daemon_hooks* hooks);
// The installed hooks; never null, every entry callable.
const tessivo_daemon_hooks* tessivo_daemon_hooks_get(void);
