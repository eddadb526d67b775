// What the line logic needs of the call manager daemon above it: the main loop's session
// variable and the text command interpreter, reached through hooks the daemon installs at
// start (the line logic cannot link the daemon).
//
// The line logic's key handling is also run by timers (the inter-digit timer dials what was
// collected), and the command text it writes is run by the main loop for the session in
// the session variable; so a timer must leave its session where the main loop reads it.
// The hot-line timer runs its "call" command at once through the interpreter.
#pragma once

#include "phonecore/line_core.h"

struct line_logic_hooks {
    // The main loop's session variable (the session a line's command text is for).
    int* session;
    // Runs one text command for session `ssid` of the line (the interpreter's
    // tessivoc_command_run); its result is ignored.
    int (*run_command)(TessivoCore* lc, int ssid, const char* text);
};

// Installs the hooks (copied); null, or a null member, restores the default: a session
// variable of the line logic's own, and a command written into the line's command text
// (lc->command_text) for the main loop to run.
void line_logic_install_hooks(const line_logic_hooks* hooks);

// The session variable in use (never null).
int* line_logic_session(void);
// Runs a command as the installed hook does.
void line_logic_run_command(TessivoCore* lc, int ssid, const char* text);
