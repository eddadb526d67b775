// What the dial plan asks of the phone core above it, as a table of hooks the phone core
// installs at start. Until then (and in tests) every hook does nothing. The line's proxy
// list is read from the line core itself (TessivoCore::proxies).
#pragma once

struct TessivoCore;

struct dialplan_phone_hooks {
    // Sends a REFER with `refer_to` in the dialog of the session's call.
    void (*send_refer)(TessivoCore* lc, int ssid, const char* refer_to);
};

// Installs the hooks (copied); null restores the defaults. A null entry does nothing.
void dialplan_set_phone_hooks(const dialplan_phone_hooks* hooks);
// The installed hooks; never null, every entry callable.
const dialplan_phone_hooks* dialplan_phone_hooks_get(void);
