// The phone core's hooks into the call manager daemon, with defaults that do nothing.
#include "phonecore/daemon_hooks.h"

namespace {

void noNotify() {}

constexpr tessivo_daemon_hooks kDefaults = {noNotify};

tessivo_daemon_hooks installed = kDefaults;

}  // namespace

void tessivo_set_daemon_hooks(const tessivo_daemon_hooks* hooks) {
    installed = kDefaults;
    if (hooks && hooks->notify_cwmp_line_status)
        installed.notify_cwmp_line_status = hooks->notify_cwmp_line_status;
}

const tessivo_daemon_hooks* tessivo_daemon_hooks_get(void) {
    return &installed;
}
