// The text command interpreter: the commands the line logic writes into a line's command
// text ("call", "localcall", "answer", "answer2", "terminate2", "quit"), the console's
// "help", "proxy", "call-logs" and "ipv6", and single DTMF keys.
#include "callmgr/command_interpreter.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "callmgr/voip_ports.h"
#include "phonecore/call_control.h"
#include "phonecore/calls.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/proxies.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "voiceapi.h"

namespace flash = callmgr::flash;

namespace {

// The views point into the text that was split, so they are valid only as long as that text is.
struct Words {
    std::string_view command, first, second;
};

// The command word and its first two arguments; further words are ignored.
Words splitWords(std::string_view text) {
    std::string_view words[3];
    // Each pass skips blanks, takes the run up to the next blank and cuts both off the front.
    // "proxy remove 2" gives "proxy", "remove" and "2"; when the text runs out, the remaining
    // words are empty views.
    for (std::string_view& word : words) {
        std::size_t start = 0;
        // The cast is needed because isspace is undefined for negative values, which a plain char
        // above 127 can have.
        while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
            ++start;
        std::size_t end = start;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        word = text.substr(start, end - start);
        text.remove_prefix(end);
    }
    return {words[0], words[1], words[2]};
}

struct HelpText {
    const char* command;  // null: the text without argument
    const char* lines;
};

constexpr HelpText kHelp[] = {
    {nullptr,
     "Commands are:\n call answer terminate proxy call-logs ipv6\nType 'help <command>' for more "
     "details."},
    {"call", "'call <sip-url>' or 'c <sip-url>' : initiate a call to the specified destination."},
    {"answer", "'answer' or 'a' : answer to (accept) an incoming call."},
    {"terminate", "'terminate' or 't' :  terminate the current call."},
    {"quit", "'quit' or 'q' : exit tessivoc."},
    {"proxy",
     "'proxy list' : list all proxy setups.\n'proxy add' : add a new proxy setup.\n'proxy remove "
     "<index>' : remove proxy setup with number index.\n'proxy use <index>' : use proxy with "
     "number index as default proxy.\n'proxy unuse' : don't use a default proxy."},
    {"call-logs", "'call-logs' : show an history of calls."},
    {"ipv6",
     "'ipv6 status' : show ipv6 usage status.\n'ipv6 enable' : enable the use of the ipv6 "
     "network.\n'ipv6 disable' : do not use ipv6 network."},
};

// The key code of tessivo_core_send_dtmf for a DTMF character: 1-9 the digits, 10 '0',
// 11 '*', 12 '#'; 0 for any other character.
int dtmfKey(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    // The digit zero needs a code of its own, since 0 already means that the character is not a
    // key.
    if (c == '0') return 10;
    if (c == '*') return 11;
    if (c == '#') return 12;
    return 0;
}

// Guards the commands that act on the caller's session: lc->call is indexed with ssid, and only 0
// and 1 are accepted. The command is logged with an explicit length because a view is not
// null-terminated.
bool validSession(int chid, int ssid, std::string_view command) {
    if (ssid == 0 || ssid == 1) return true;
    QLX_SIP_LOG(QLX_LOG_WARNING, "line %d: \"%.*s\" without a session (%d): refused\n", chid,
                static_cast<int>(command.size()), command.data(), ssid);
    return false;
}

// A dialled number that could not be called: the session idle with busy tone, a dialling
// line in its error state.
void busy(TessivoCore* lc, int ssid) {
    SetSessionState(lc->chid, ssid, SS_STATE_IDLE);
    vnh_SetPlayTone(lc->chid, ssid, VNH_TONE_BUSY, 1, 0);
    const int state = GetSysState(lc->chid);
    // Each of these three dialling states is directly followed by its error state in the
    // numbering, so adding 1 selects it. Renumbering the states would break this. In any other
    // state the line keeps its state and only the session changes.
    if (state == SYS_STATE_DIAL || state == SYS_STATE_CONNECT_EDIT || state == SYS_STATE_FLASH_DIAL)
        SetSysState(lc->chid, state + 1);
}

// An empty slot means the session has no call, and then nothing is terminated.
void endCurrentCall(TessivoCore* lc, int ssid) {
    if (lc->call[ssid] != nullptr) tessivo_core_terminate_session(lc, ssid, 0);
}

// Dials a number on one session, first ending the call that session holds. Both ways of failing,
// the line's own number and a refused invite, end in busy().
void call(TessivoCore* lc, int ssid, std::string_view number) {
    endCurrentCall(lc, ssid);
    // The copy supplies the terminating null that the invite's C string needs; the view into the
    // command text has none.
    const std::string target(number);
    // The comparison is exact text against the line's configured user, so the same number written
    // with a prefix or as a SIP address does not match and is dialled.
    if (target == flash::readText(flash::user, lc->chid, 0)) {
        std::printf("dial self phonenumber , play busy tone\n");
        busy(lc, ssid);
        return;
    }
    if (tessivo_core_invite(lc, ssid, target.c_str()) == -1) busy(lc, ssid);
}

// Calls another line of the same unit. The code is two dots, the line number counted from 1, and a
// dot: "..2." dials line index 1. On a unit with one line only "..1." matches. The session's
// current call is ended before the code is looked at, and a code that matches no line dials
// nothing.
void localCall(TessivoCore* lc, int ssid, std::string_view code) {
    endCurrentCall(lc, ssid);
    for (int n = 1; n <= g_MaxVoIPPorts; ++n) {
        if (code == ".." + std::to_string(n) + ".") {
            qlx_tessivo_dial_local(lc, ssid, n - 1, 0);
            return;
        }
    }
}

// The configuration at position `index` (decimal text; no number reads as 0) of the
// line's list, or null.
tessivo_proxy_config* proxyAt(TessivoCore* lc, std::string_view index) {
    // The view is copied because atoi needs a terminated string. A missing index therefore means
    // position 0, while "-1" is turned away by the next test.
    const int position = std::atoi(std::string(index).c_str());
    if (position < 0) return nullptr;
    return static_cast<tessivo_proxy_config*>(
        sipc_list_element_at(tessivo_core_proxy_list(lc), position));
}

void proxyList(TessivoCore* lc) {
    const int defaultIndex = tessivo_core_default_proxy_index(lc, nullptr);
    const sipc_list_head* list = tessivo_core_proxy_list(lc);
    for (int i = 0; sipc_list_past_end(list, i) == 0; ++i) {
        const auto* cfg = static_cast<const tessivo_proxy_config*>(sipc_list_element_at(list, i));
        if (i == defaultIndex)
            std::printf("****** Proxy %i - this is the default one - *******\n", i);
        else
            std::printf("****** Proxy %i *******\n", i);
        // Unset addresses are printed as empty text, since passing null for %s is undefined.
        std::printf("sip address: %s\nidentity: %s\nregister: %s\nexpires: %i\n",
                    cfg->reg_proxy ? cfg->reg_proxy : "",
                    cfg->reg_identity ? cfg->reg_identity : "",
                    cfg->reg_sendregister ? "yes" : "no", cfg->reg_expires);
    }
}

// Runs one proxy action on the line's list. "remove" and "use" share the lookup by index, so both
// report a position that has no entry; an unknown action is ignored without a message.
void proxy(TessivoCore* lc, std::string_view action, std::string_view index) {
    if (action == "list") {
        proxyList(lc);
    } else if (action == "add") {
        tessivoc_proxy_add(lc);
    } else if (action == "remove" || action == "use") {
        tessivo_proxy_config* cfg = proxyAt(lc, index);
        if (cfg == nullptr)
            std::printf("No such proxy.");
        else if (action == "remove")
            tessivo_core_drop_proxy_config(lc, cfg);
        else
            tessivo_core_set_default_proxy(lc, cfg);
    } else if (action == "unuse") {
        // A null configuration leaves the line without a default proxy.
        tessivo_core_set_default_proxy(lc, nullptr);
    }
}

void callLogs(TessivoCore* lc) {
    const sipc_list_head* list = tessivo_core_list_call_logs(lc);
    for (int i = 0; sipc_list_past_end(list, i) == 0; ++i) {
        // The formatted row belongs to this loop and must be given back with sipc_mem_release
        // after printing. An entry that yields no row is skipped and the listing goes on.
        char* row = tessivo_call_log_format_row(
            static_cast<const tessivo_call_log*>(sipc_list_element_at(list, i)));
        if (row == nullptr) continue;
        std::printf("%s\n", row);
        sipc_mem_release(row);
    }
}

void ipv6(TessivoCore* lc, std::string_view action) {
    if (action == "status") {
        std::printf("ipv6 use enabled: %s\n", tessivo_core_get_ipv6_use(lc) ? "true" : "false");
    } else if (action == "enable") {
        tessivo_core_set_ipv6_use(lc, 1);
        std::printf("ipv6 use enabled.\n");
    } else if (action == "disable") {
        tessivo_core_set_ipv6_use(lc, 0);
        std::printf("ipv6 use disabled.\n");
    }
}

void help(std::string_view about) {
    for (const HelpText& text : kHelp) {
        // The entry with a null command answers a bare "help". Null is tested first because
        // comparing a string view with a null pointer is undefined.
        if ((text.command == nullptr && about.empty()) ||
            (text.command != nullptr && about == text.command)) {
            std::printf("%s\n", text.lines);
            return;
        }
    }
    std::printf("No such command.\n");
}

}  // namespace

// Runs one line of command text for a session and returns 0 only for "quit"; everything else gives
// 1, including null arguments, refused sessions and unknown words. "quit" itself stops nothing
// here, so ending is up to whoever reads the result.
int tessivoc_command_run(TessivoCore* lc, int ssid, const char* text) {
    if (lc == nullptr || text == nullptr) return 1;
    const Words words = splitWords(text);
    const std::string_view command = words.command;
    int result = 1;
    if (command == "quit") {
        result = 0;
    } else if (command == "call") {
        if (validSession(lc->chid, ssid, command)) call(lc, ssid, words.first);
    } else if (command == "localcall") {
        if (validSession(lc->chid, ssid, command)) localCall(lc, ssid, words.first);
    } else if (command == "answer") {
        if (validSession(lc->chid, ssid, command)) tessivo_core_accept_dialog(lc, ssid, 0);
    } else if (command == "answer2") {
        // Session 1 is fixed here and ssid is not used, so no session check is needed.
        tessivo_core_accept_dialog(lc, 1, 0);
    } else if (command == "terminate2") {
        // Both sessions of the line get the busy tone, whatever ssid was passed.
        vnh_SetPlayTone(lc->chid, 0, VNH_TONE_BUSY, 1, 0);
        vnh_SetPlayTone(lc->chid, 1, VNH_TONE_BUSY, 1, 0);
    } else if (command == "help") {
        help(words.first);
    } else if (command == "proxy") {
        proxy(lc, words.first, words.second);
    } else if (command == "call-logs") {
        callLogs(lc);
    } else if (command == "ipv6") {
        ipv6(lc, words.first);
    } else if (command.size() == 1 && dtmfKey(command[0]) != 0) {
        if (validSession(lc->chid, ssid, command))
            tessivo_core_send_dtmf(lc, ssid, dtmfKey(command[0]));
    }
    // Some answers, such as "No such proxy.", have no newline and would otherwise stay in the
    // buffer.
    std::fflush(stdout);
    return result;
}
