// What the dial plan needs of the phone core above it, reached through hooks that the
// daemon installs at start (the dial plan cannot link the phone core).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct TessivoCore;

typedef struct dialplan_hooks {
    // Sends a REFER with that Refer-To in the dialog of the session's call
    // (qlx_tessivo_send_refer); nothing when the session has no call.
    void (*send_refer)(struct TessivoCore* lc, int ssid, const char* refer_to);
} dialplan_hooks;

// Installs the hooks (copied); null, or a null member, restores the default, which does
// nothing and logs that nothing is installed.
void dialplan_install_hooks(const dialplan_hooks* hooks);

#ifdef __cplusplus
}  // extern "C"
#endif
