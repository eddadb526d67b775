// A whole line on loopback for load runs (scripts/bench-invite-flood.sh): the phone core
// with its dispatcher, answering every call that rings and hanging up (the line back to
// idle) once the far end has ended it, and its heap on request.
//
// Prints "@@ listening <address> <port>" once up. Commands on standard input, one a line:
//   stats  prints "@@ stats heap <bytes> peak <bytes> calls <n> server_transactions <n>"
//          (heap: bytes in use in every malloc arena; peak: the most seen since the
//          previous stats, sampled on every pass of the loop)
//   quit   ends the program.
// With "--unbounded" the user-agent layer takes every new INVITE (no bound on its calls and
// transactions), for comparison.
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/debug_mask.h"
#include "callmgr/line_state.h"
#include "phonecore/call_control.h"
#include "phonecore/dispatcher.h"
#include "phonecore/proxy_config.h"
#include "phonecore_testing/whole_line.h"
#include "sipcore/context.h"
#include "sipcore/list.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_invite_bound.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"

namespace {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;

// The value of attribute `name` in the XML element that starts at `at`.
long long attribute(const std::string& xml, std::size_t at, const char* name) {
    const std::string key = std::string(name) + "=\"";
    const std::size_t start = xml.find(key, at);
    if (start == std::string::npos) return 0;
    return std::strtoll(xml.c_str() + start + key.size(), nullptr, 10);
}

// Bytes in use in all arenas: the memory malloc holds from the system, less what it keeps
// free, plus its direct mappings (malloc_info's totals, the last lines of its report).
long long heapInUse() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) return -1;
    malloc_info(0, out);
    std::fclose(out);
    const std::string xml(text, size);
    std::free(text);
    const std::size_t totals = xml.rfind("</heap>");
    const std::size_t from = totals == std::string::npos ? 0 : totals;
    long long freeBytes = 0;
    for (const char* type : {"fast", "rest"}) {
        const std::size_t at = xml.find(std::string("<total type=\"") + type + "\"", from);
        if (at != std::string::npos) freeBytes += attribute(xml, at, "size");
    }
    const std::size_t mmap = xml.find("<total type=\"mmap\"", from);
    const std::size_t current = xml.find("<system type=\"current\"", from);
    const long long mapped = mmap == std::string::npos ? 0 : attribute(xml, mmap, "size");
    const long long system = current == std::string::npos ? 0 : attribute(xml, current, "size");
    return system - freeBytes + mapped;
}

int callCount() {
    int count = 0;
    for (const sua_call_rec* call = sua.calls; call != nullptr; call = call->next) ++count;
    return count;
}

int serverTransactions() {
    return sipc_list_count(&sua.sipc->ist_list) + sipc_list_count(&sua.sipc->nist_list);
}

}  // namespace

int main(int argc, char** argv) {
    WholeLineOptions options;
    options.settings = {"line0.codec_order[0]=0", "line0.codec_order[1]=1",
                        "line0.proxy0.enable=1",  "line0.proxy0.host=127.0.1.99",
                        "line0.proxy0.port=5060", "line0.proxy0.user=1001",
                        "line0.rtp_port=7000"};
    for (int index = 2; index < 23; ++index)
        options.settings.push_back("line0.codec_order[" + std::to_string(index) + "]=23");
    WholeLine line(options);
    // "--unbounded" lifts the user-agent layer's bound on new INVITEs, for comparison.
    if (argc > 1 && std::strcmp(argv[1], "--unbounded") == 0)
        sua_testing::setInviteBound(1 << 30, 1 << 30);
    // Messages go to the log file (QLX_LOG_ONOFF=0: nowhere), not into the command output.
    qlx_debug_mask = 7;
    line.setEventHandler(tessivo_core_process_event);
    TessivoCore* lc = &line.line(0);
    if (lc->main_proxy == nullptr) {
        std::fprintf(stderr, "no proxy configuration for the account\n");
        return 1;
    }
    lc->main_proxy->registered = 1;
    lc->default_proxy = lc->main_proxy;
    std::printf("@@ listening %s %d\n", line.address().c_str(), line.sipPort());
    std::fflush(stdout);

    long long peak = 0;
    std::string input;
    for (;;) {
        line.pump();
        // Every ringing call is answered at once; once the far end has ended a call the
        // handset goes back on hook.
        for (int ssid = 0; ssid < 2; ++ssid)
            if (lc->ringing[ssid] && lc->call[ssid] != nullptr)
                tessivo_core_accept_dialog(lc, ssid, 0);
        if (GetSysState(0) == SYS_STATE_DIAL_ERROR) {
            tessivo_core_terminate_session(lc, 0, 0);
            tessivo_core_terminate_session(lc, 1, 0);
            ResetLineState(0);
        }
        const long long heap = heapInUse();
        if (heap > peak) peak = heap;
        pollfd ready[2] = {{sua_event_pipe_fd(), POLLIN, 0}, {0, POLLIN, 0}};
        poll(ready, 2, 10);
        if ((ready[1].revents & (POLLIN | POLLHUP)) == 0) continue;
        char chunk[256];
        const ssize_t got = read(0, chunk, sizeof chunk);
        if (got <= 0) break;
        input.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
            const std::string command = input.substr(0, end);
            input.erase(0, end + 1);
            if (command == "quit") return 0;
            if (command == "stats") {
                sua_lock_context();
                const int calls = callCount();
                const int transactions = serverTransactions();
                sua_unlock_context();
                std::printf(
                    "@@ stats heap %lld peak %lld calls %d server_transactions %d "
                    "line_state %d\n",
                    heapInUse(), peak, calls, transactions, GetSysState(0));
                std::fflush(stdout);
                peak = 0;
            }
        }
    }
    return 0;
}
