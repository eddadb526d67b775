// Start of the call manager's log at each full initialisation, and the phone core's
// display hooks, which turn its status texts into log messages.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Applies the log's environment keys. When QLX_LOG_ONOFF is 1 (the default), closes the
// current file and rotates, so that every start begins a new file, switches the SIP
// protocol core's trace levels on and prints "VoIP QLX LOG is ENABLED!!" on standard
// error. Returns 0.
int qlx_log_init(void);

struct TessivoCore;

// Log the phone core's texts through qlx_sip_log: at level information, at level warning,
// and "<label>: <url>" at level information. The line core is not used.
void tessivoc_display_something(struct TessivoCore* core, const char* text);
void tessivoc_display_warning(struct TessivoCore* core, const char* text);
void tessivoc_display_url(struct TessivoCore* core, const char* label, const char* url);

#ifdef __cplusplus
}
#endif
