// The hooks through which the line logic reaches the daemon's session variable and text
// command interpreter.
#include "callmgr/line_hooks.h"

#include <cstdio>

namespace {

int g_own_session = 0;

// The default command runner: it leaves the text in the line's command buffer, cut to fit, and
// points the session variable at ssid. Without a buffer it returns 0 and leaves the session alone.
int writeCommandText(TessivoCore* lc, int ssid, const char* text) {
    if (lc->command_text == nullptr) return 0;
    std::snprintf(lc->command_text, TESSIVO_COMMAND_SIZE, "%s", text);
    *line_logic_session() = ssid;
    return 1;
}

line_logic_hooks g_hooks{&g_own_session, writeCommandText};

}  // namespace

// Each missing hook falls back to its default separately, so g_hooks never holds a null pointer.
void line_logic_install_hooks(const line_logic_hooks* hooks) {
    g_hooks.session =
        hooks != nullptr && hooks->session != nullptr ? hooks->session : &g_own_session;
    g_hooks.run_command =
        hooks != nullptr && hooks->run_command != nullptr ? hooks->run_command : writeCommandText;
}

int* line_logic_session(void) {
    return g_hooks.session;
}

void line_logic_run_command(TessivoCore* lc, int ssid, const char* text) {
    g_hooks.run_command(lc, ssid, text);
}
