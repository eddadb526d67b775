// The user-agent layer in a program of its own, for tests: it runs the layer with the
// call manager's services (log writer, configuration file, line-state share) and a small
// main loop like the call manager's: it waits on the layer's event pipe and its standard
// input, fetches and prints every event, reacts to events by rules, and runs commands.
//
//   sua_harness [--address A] [--port P] [--gateway G] [--transport udp|tcp]
//
// An IPv6 address (such as ::1) makes it listen with IPv6.
// Lines it prints for the test start with "@@ " (the layer also prints to standard
// output); the first is "@@ listening <address> <port>". Commands on standard input,
// one per line:
//   on <EVENT_NAME> answer <status> [again]   react to every such event with an answer
//                                             (again: try a second answer and print it)
//   options <uri> [from]                      send OPTIONS outside any call
//   message <uri> <text>                      send MESSAGE with a text/plain body
//   stats                                     print the heap in use and the layer's counts
//                                             (after giving free memory back to the system)
//   invite-bound <calls> <server_transactions>
//                                             replace the bound on the state new INVITEs
//                                             make (0 0: the default), for load runs
//   request-bounds <invite> <non_invite> <lone> <event_room> <heap_new_kb> <heap_kb>
//                                             replace the bounds on what received
//                                             requests make (0: that default), for load
//                                             runs
//   quit                                      stop the layer and exit
// ONU_ROOT gives the root of the log, the configuration file and the share's key file.
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "callmgr/config_file.h"
#include "callmgr/debug_mask.h"
#include "callmgr/line_state_share.h"
#include "callmgr/log_init.h"
#include "onu/rooted_path.h"
#include "sipcore/body.h"
#include "sipcore/context.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_invite_bound.h"
#include "sipua/sua_message_api.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request_bound.h"
#include "sipua/sua_response.h"
#include "sipua/sua_services.h"
#include "sipua/sua_tl_tcp.h"
#include "sua_harness_calls.h"

namespace {

struct Reaction {
    int status = 0;
    bool again = false;
};

struct Options {
    std::string address = "127.0.0.2";
    std::string gateway = "127.0.0.2";
    std::string transport = "udp";
    int port = 0;
};

constexpr int kBeatMs = 100;

std::map<int, Reaction> g_reactions;
int g_socket = -1;

void say(const std::string& line) {
    std::printf("@@ %s\n", line.c_str());
    std::fflush(stdout);
}

int eventType(const std::string& name) {
    for (int type = 0; type < SUA_EVENT_TYPES; ++type)
        if (const char* known = sua_event_name(type); known != nullptr && name == known)
            return type;
    return -1;
}

const char* methodOf(const sipc_message_record* message) {
    return message != nullptr && message->method != nullptr ? message->method : "-";
}

int answerOnce(const sua_event* event, int status) {
    sua_lock_context();
    int result = -6;
    if (event->type == SUA_CALL_INVITE) {
        sua_call_rec* call = nullptr;
        sua_dialog_rec* dialog = nullptr;
        if (sua_call_dialog_lookup(event->did, &call, &dialog) == 0)
            result = sua_build_invite_answer(call, dialog, status, nullptr, 1);
    } else if (std::strcmp(methodOf(event->request), "OPTIONS") == 0) {
        result = sua_options_post_answer(event->tid, status, nullptr);
    } else {
        result = sua_message_post_answer(event->tid, status, nullptr);
    }
    sua_unlock_context();
    return result;
}

void handle(const sua_event* event) {
    std::ostringstream line;
    const char* name = sua_event_name(event->type);
    line << "event " << (name != nullptr ? name : "?") << " type=" << event->type
         << " tid=" << event->tid << " cid=" << event->cid << " did=" << event->did
         << " method=" << methodOf(event->request)
         << " status=" << (event->response != nullptr ? event->response->status : 0);
    say(line.str());
    sua_harness_calls::react(event);
    const auto rule = g_reactions.find(event->type);
    if (rule == g_reactions.end()) return;
    const int first = answerOnce(event, rule->second.status);
    say("answer tid=" + std::to_string(event->tid) +
        " status=" + std::to_string(rule->second.status) + " result=" + std::to_string(first));
    if (rule->second.again) {
        const int second = answerOnce(event, rule->second.status);
        say("again tid=" + std::to_string(event->tid) + " result=" + std::to_string(second));
    }
}

void sendOptions(const std::string& uri, const std::string& from) {
    sua_lock_context();
    sipc_message_record* request = nullptr;
    int result = sua_options_make_request(&request, uri.c_str(), from.c_str(), "", "", g_socket);
    if (result == 0) result = sua_options_post_request(request);
    sua_unlock_context();
    say("options-sent result=" + std::to_string(result));
}

void sendMessage(const std::string& uri, const std::string& text) {
    sua_lock_context();
    sipc_message_record* request = nullptr;
    int result =
        sua_message_make_request(&request, "MESSAGE", uri.c_str(), "<sip:harness@127.0.0.2>", "");
    if (result == 0) {
        sipc_message_add_content_type(request, "text/plain");
        sipc_message_add_body(request, text.data(), text.size());
        result = sua_message_post_request(request);
    }
    sua_unlock_context();
    say("message-sent result=" + std::to_string(result));
}

void stats() {
    sua_lock_context();
    int calls = 0;
    for (const sua_call_rec* call = sua.calls; call != nullptr; call = call->next) ++calls;
    const int layer = sipc_list_count(&sua.transactions);
    const int core = sipc_list_count(&sua.sipc->ict_list) + sipc_list_count(&sua.sipc->ist_list) +
                     sipc_list_count(&sua.sipc->nict_list) + sipc_list_count(&sua.sipc->nist_list);
    sua_unlock_context();
    malloc_trim(0);  // so that the resident size shows what the program holds now
    const struct mallinfo2 heap = mallinfo2();
    say("stats heap=" + std::to_string(heap.uordblks) + " calls=" + std::to_string(calls) +
        " layer_transactions=" + std::to_string(layer) +
        " core_transactions=" + std::to_string(core));
}

// One command line; false for "quit".
bool command(const std::string& text) {
    if (sua_harness_calls::command(text)) return true;
    std::istringstream words(text);
    std::string verb;
    words >> verb;
    if (verb == "quit") return false;
    if (verb == "on") {
        std::string name, action, again;
        Reaction reaction;
        words >> name >> action >> reaction.status >> again;
        reaction.again = again == "again";
        const int type = eventType(name);
        if (type < 0 || action != "answer") {
            say("error unknown rule: " + text);
        } else {
            g_reactions[type] = reaction;
            say("rule " + name);
        }
    } else if (verb == "options") {
        std::string uri, from = "<sip:harness@127.0.0.2>";
        words >> uri >> from;
        sendOptions(uri, from);
    } else if (verb == "message") {
        std::string uri, text;
        words >> uri;
        std::getline(words >> std::ws, text);
        sendMessage(uri, text);
    } else if (verb == "stats") {
        stats();
    } else if (verb == "invite-bound") {
        int calls = 0, transactions = 0;
        words >> calls >> transactions;
        sua_lock_context();
        sua_testing::setInviteBound(calls, transactions);
        sua_unlock_context();
        say("invite-bound " + std::to_string(calls) + " " + std::to_string(transactions));
    } else if (verb == "request-bounds") {
        sua_testing::RequestBounds bounds;
        std::size_t heapNewKb = 0, heapKb = 0;
        words >> bounds.invite_transactions >> bounds.non_invite_transactions >>
            bounds.lone_transactions >> bounds.event_room >> heapNewKb >> heapKb;
        bounds.heap_new_requests = heapNewKb * 1024;
        bounds.heap_requests = heapKb * 1024;
        sua_lock_context();
        sua_testing::setRequestBounds(bounds);
        sua_unlock_context();
        say("request-bounds set");
    } else if (!verb.empty()) {
        say("error unknown command: " + text);
    }
    return true;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--address")
            options.address = argv[i + 1];
        else if (flag == "--gateway")
            options.gateway = argv[i + 1];
        else if (flag == "--port")
            options.port = std::atoi(argv[i + 1]);
        else if (flag == "--transport")
            options.transport = argv[i + 1];
    }
    return options;
}

// The call manager's services the layer writes through.
void startServices() {
    qlx_debug_mask = 7;  // log file only: standard output carries the harness's lines
    const std::filesystem::path key = onu::rootedPath("/bin/VoIP_pelagon");
    std::filesystem::create_directories(key.parent_path());
    std::ofstream(key).put('\n');
    std::filesystem::create_directories(onu::rootedPath("/var/log"));
    qlx_log_init();
    voip_line_state_share_init();
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    startServices();
    if (sua_init() != 0) {
        say("error sua_init");
        return 1;
    }
    app_config_sip_targets targets{&sua.ivr_transfer, sua.ivr_blind_transfer,
                                   sua.ivr_attended_transfer, sua_store_user_agent};
    app_config_bind_sip_layer(&targets);
    app_read_config_file(0);
    sua_set_itf_count(1);
    const bool ipv6 = options.address.find(':') != std::string::npos;
    const bool tcp = options.transport == "tcp";
    sua_set_ipv6_use(ipv6 ? 1 : 0);
    g_socket =
        sua_open_listener(tcp ? 6 : 17, options.address.c_str(), options.port, ipv6 ? 10 : 2, 0, 0);
    if (g_socket < 0) {
        say("error listener " + std::to_string(g_socket));
        sua_quit();
        return 1;
    }
    const int port = tcp ? sua_tl_tcp.port : sua_tl_udp.port;
    sua_option_set(ipv6 ? 12 : 8, const_cast<char*>(options.gateway.c_str()), 0);
    sua_set_public_contact(options.address.c_str(), port, 0);
    sua_harness_calls::start(g_socket, options.address);
    say("listening " + options.address + " " + std::to_string(port));

    // Each beat of at most 100 ms drains the event queue like the call manager's loop;
    // the fetch that finds the queue empty also runs the layer's 2xx retransmission pass.
    std::string pending;
    bool running = true;
    while (running) {
        pollfd ready[2] = {{sua_event_pipe_fd(), POLLIN, 0}, {0, POLLIN, 0}};
        poll(ready, 2, kBeatMs);
        while (sua_event* event = sua_event_fetch(0, 0)) {
            handle(event);
            sua_event_release(event);
        }
        sua_harness_calls::beat();
        if (ready[1].revents & (POLLIN | POLLHUP)) {
            char chunk[4096];
            const ssize_t got = read(0, chunk, sizeof chunk);
            if (got <= 0)
                running = false;
            else
                pending.append(chunk, static_cast<std::size_t>(got));
            for (std::size_t end; running && (end = pending.find('\n')) != std::string::npos;) {
                running = command(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
    }
    sua_quit();
    voip_line_state_share_stop();
    say("stopped");
    return 0;
}
