// Running the control FIFO's commands on the lines.
#include "callmgr/fifo_commands.h"

#include <cstdio>
#include <string>

#include "callmgr/app_main.h"
#include "callmgr/command_interpreter.h"
#include "callmgr/daemon_state.h"
#include "callmgr/debug_mask.h"
#include "callmgr/digit_edit.h"
#include "callmgr/fax_events.h"
#include "callmgr/fifo_command.h"
#include "callmgr/hook_events.h"
#include "callmgr/line_cores.h"
#include "callmgr/line_state.h"
#include "callmgr/restarts.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_interfaces.h"
#include "callmgr/voip_ports.h"
#include "phonecore/call.h"
#include "phonecore/proxies.h"
#include "phonecore/reinvites.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace callmgr {
namespace {

constexpr int kAddressText = 128;
constexpr int kNameSize = 40;

// Keeps a line's number, core and command buffer together so that they cannot refer to different
// lines. The pointers lead into the global arrays and own nothing.
struct LineRef {
    int line;
    TessivoCore* lc;
    char* command;
};

LineRef currentLine() {
    const int line = daemonState().fifoLine;
    return {line, &ports[line], g_line_command[line]};
}

// The session number goes in by address, so digit editing can change it for the code that runs
// afterwards.
void press(const LineRef& ref, int key) {
    CallDigitEdit(ref.lc, &g_line_session, key, ref.command);
}

// The classifier yields only 0 to 3, so just the upper bound needs a test: a two-line unit refuses
// "3". A refusal leaves the earlier selection in place.
void selectLine(int line) {
    if (line >= g_MaxVoIPPorts) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "control FIFO: this unit has no line %d: refused\n", line);
        return;
    }
    std::printf("chagne to line %d\n", line);
    daemonState().fifoLine = line;
}

// Each line goes on hook, and any command text this leaves is run, before "quit" reaches the
// interpreter.
void quit() {
    for (int line = 0; line < g_MaxVoIPPorts; ++line) {
        HookAction(&ports[line], HOOK_ACTION_ON_HOOK, g_line_command[line]);
        runLineCommand(line);
    }
    const int passLine = daemonState().passLine;
    std::snprintf(g_line_command[passLine], TESSIVO_COMMAND_SIZE, "quit");
    if (tessivoc_command_run(currentLine().lc, g_line_session, g_line_command[passLine]) == 0)
        daemonState().keepRunning = 0;
    // serveLine handles this same line later in the pass and would run a left-over "quit" once
    // more.
    g_line_command[passLine][0] = '\0';
}

void registerLine0() {
    std::printf("send fxs0 register to sip server\n");
    tessivo_proxy_config* cfg = ports[0].main_proxy;
    // The main proxy pointer can be null, so the command is refused before the config is touched.
    if (cfg == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "control FIFO: line 0 has no main proxy: \"i\" refused\n");
        return;
    }
    tessivo_proxy_config_set_sendregister(cfg, 1);
    tessivo_proxy_config_register(cfg, ports[0].sip_socket);
}

// Only the result of voipAddressChanged counts here; the address buffer is scratch. If several
// interfaces changed, each one launches the same restart timer again.
void ipChange() {
    std::printf("Receive IP Change Event\n");
    for (int itf = 0; itf < daemonState().interfaces; ++itf) {
        char address[kAddressText] = {};
        if (voipAddressChanged(itf, address)) {
            std::printf("IP change\n");
            requestRestart(1000);
        }
    }
}

// Works on the call of session 0 only. The classifier lets just 0 to 2 through, so the default
// case is "f2".
void fax(const LineRef& ref, int which) {
    tessivo_call* call = ref.lc->call[0];
    if (call == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING,
                    "control FIFO: line %d has no call on session 0: \"f%d\" refused\n", ref.line,
                    which);
        return;
    }
    switch (which) {
        case 0:
            std::printf("SIP go FAX_IDLE\n");
            call->fax_state = FAX_IDLE;
            qlx_tessivo_call_off_fax_reinvite(ref.lc, 0);
            break;
        case 1:
            std::printf("SIP go FAX_RUN2 (%d)\n", ref.lc->t38_enabled);
            call->fax_state = FAX_RUN2;
            tessivo_call_fax_reinvite(ref.lc, 0);
            break;
        default:
            std::printf("SIP go MODEM_RUN\n");
            call->fax_state = MODEM_RUN;
            tessivo_call_fax_reinvite(ref.lc, 0);
            break;
    }
}

// For "12#" this presses 1, 2 and 11, then runs the line's command text because of the '#'.
// Without a '#', any text the presses leave stays in the buffer until serveLine reaches the line.
// An unknown character is logged and skipped, and the rest of the token still counts.
void keyString(const LineRef& ref, std::string_view token) {
    std::fprintf(stderr, "s = %.*s (%d)\n", static_cast<int>(token.size()), token.data(),
                 static_cast<int>(token.size()));
    for (const char c : token) {
        const int button = keyStringButton(c);
        if (button < 0) {
            QLX_SIP_LOG(QLX_LOG_ERROR, "unknown button: %c\n", c);
            continue;
        }
        press(ref, button);
        if (c == '#') runLineCommand(ref.line);
    }
}

}  // namespace

// Does nothing on an empty buffer, so callers need not check whether an action left a command.
// Clearing the text afterwards keeps serveLine from running the same command again on the line's
// next turn.
void runLineCommand(int line) {
    char* text = g_line_command[line];
    if (text[0] == '\0') return;
    // A result of 0 is the interpreter's request to stop: the main loop finishes its pass and then
    // ends.
    if (tessivoc_command_run(&ports[line], g_line_session, text) == 0)
        daemonState().keepRunning = 0;
    text[0] = '\0';
}

void runFifoCommand(std::string_view token) {
    const FifoCommand command = classifyFifoToken(token);
    // Taken before the command runs, so a line selection takes effect from the next token on.
    const LineRef ref = currentLine();
    DaemonState& state = daemonState();
    switch (command.kind) {
        case FifoCommandKind::ignored:
            break;
        case FifoCommandKind::selectLine:
            selectLine(command.value);
            break;
        case FifoCommandKind::offHook:
            // PCM goes on before the off-hook action and, in the case below, goes off only after
            // the on-hook action, so it is enabled while either one runs.
            vnh_enable_pcm(ref.line, 1);
            HookAction(ref.lc, HOOK_ACTION_OFF_HOOK, ref.command);
            qlx_timer_now(&ref.lc->off_hook_start);
            runLineCommand(ref.line);
            break;
        case FifoCommandKind::onHook:
            HookAction(ref.lc, HOOK_ACTION_ON_HOOK, ref.command);
            vnh_enable_pcm(ref.line, 0);
            runLineCommand(ref.line);
            break;
        case FifoCommandKind::quit:
            quit();
            break;
        case FifoCommandKind::restart:
            std::printf("\r\n receive %.*s command ,[restart Pelagon]VoIP call manager restart\n",
                        static_cast<int>(token.size()), token.data());
            // The restart is left to the timer, so this call returns and the loop keeps serving
            // for about a second.
            requestRestart(1000);
            break;
        case FifoCommandKind::sipRestart:
            std::printf("only reset SUA \n");
            qlx_tessivo_sip_restart(ports);
            break;
        case FifoCommandKind::bridge:
            std::printf("voip interface br0\n");
            // The override is set on all lines before the restart is requested.
            for (int line = 0; line < g_MaxVoIPPorts; ++line) ports[line].interface_override = 1;
            requestRestart(1000);
            break;
        case FifoCommandKind::registerLine0:
            registerLine0();
            break;
        case FifoCommandKind::dumpTransactions:
            qlx_dump_transactions();
            break;
        case FifoCommandKind::debugConsole:
            std::printf("enable debug to Console\n");
            // 15 and the 7 used for the log file differ only in the bit of value 8.
            qlx_debug_mask = 15;
            break;
        case FifoCommandKind::debugLogFile:
            std::printf("enable debug to log file \n");
            qlx_debug_mask = 7;
            break;
        case FifoCommandKind::kernelDebug:
            std::printf("enable Kernel DSP debug to Console\n");
            vnh_debug(1);
            break;
        case FifoCommandKind::tapiDebugOn:
            std::printf("Enable tapi_debug\n");
            vnh_VoipOpenTapiDebug(1);
            break;
        case FifoCommandKind::tapiDebugOff:
            std::printf("Disable tapi_debug\n");
            vnh_VoipOpenTapiDebug(0);
            break;
        case FifoCommandKind::ledTest:
            std::printf("led test 1,LED_BLINKING \n");
            vnh_SetLedDisplay(0, 1, 2);
            vnh_SetLedDisplay(1, 1, 1);
            break;
        case FifoCommandKind::updateLed:
            std::printf("voip UpdateLed\n");
            for (int line = 0; line < g_MaxVoIPPorts; ++line) UpdateLed(&ports[line]);
            break;
        case FifoCommandKind::interfaceInfo:
            std::printf("voip interface info\n");
            for (int itf = 0; itf < state.interfaces; ++itf)
                qlx_print_voip_if_name(ports[itf].current_voip_interface, kNameSize);
            break;
        case FifoCommandKind::version:
            std::printf("Ver: %s\n", kFifoVersionText);
            break;
        case FifoCommandKind::help:
            for (const char* line : kFifoHelpLines) std::printf("%s\n", line);
            break;
        case FifoCommandKind::dspEvent:
            std::printf("DSP Event\n");
            // Looks at the line the main loop is serving in this pass, not at the one selected
            // through the FIFO.
            CheckFaxOnCall(&ports[state.passLine]);
            break;
        case FifoCommandKind::ipChange:
            ipChange();
            break;
        case FifoCommandKind::linkChange:
            std::printf("LINK Change \n");
            // The stored port link status is refreshed before the lines register their proxies
            // again.
            vnh_GetPortLinkStatus(&state.portLinkStatus);
            for (int line = 0; line < g_MaxVoIPPorts; ++line)
                qlx_tessivo_register_all_proxies(&ports[line]);
            break;
        case FifoCommandKind::key:
            // The value comes from an arbitrary byte after the 'd': "dA" gives 65 - 48 = 17, which
            // is outside 0 to 11 and neither 19 nor 20, so it is refused.
            if (!validLineKey(command.value)) {
                QLX_SIP_LOG(QLX_LOG_WARNING, "control FIFO: \"%.*s\" is no key: refused\n",
                            static_cast<int>(token.size()), token.data());
                break;
            }
            press(ref, command.value);
            break;
        case FifoCommandKind::fax:
            fax(ref, command.value);
            break;
        case FifoCommandKind::keyString:
            keyString(ref, token);
            break;
    }
    // Standard output is buffered when it is not a terminal; one flush here makes the text of
    // whichever command ran appear at once.
    std::fflush(stdout);
}

}  // namespace callmgr
