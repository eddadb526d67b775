// The harness's telephone side (see sua_harness_calls.h).
#include "sua_harness_calls.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "sipcore/clock.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_insubscription_api.h"
#include "sipua/sua_periodic.h"
#include "sipua/sua_records.h"
#include "sipua/sua_register_api.h"
#include "sipua/sua_services.h"
#include "sipua/sua_subscription_api.h"

namespace sua_harness_calls {
namespace {

// One reaction of a rule. Only answerCall reads status and timer, so for the other reactions they
// keep 0 and false.
struct Action {
    std::string name;
    int status = 0;
    bool timer = false;
};

// Microseconds added to the monotonic time. Advances add up: 4 s and then 4 s more leave 8000000
// here. It is atomic because clock-advance changes it without holding the layer lock.
std::atomic<long long> g_offset_us{0};
// Stays -1 until start stores the line socket that new registrations, calls and subscriptions are
// given.
int g_socket = -1;
std::string g_from;
// Reactions by event type number, in the order their rules arrived; the same rule given twice runs
// twice.
std::map<int, std::vector<Action>> g_actions;

void movableClock(sipc_timeval* now) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The offset is added before the split into seconds and microseconds, so the carry comes out
    // right: 1.9 s with an offset of 0.25 s is 2150000 us, giving sec 2 and usec 150000.
    const long long us =
        static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000 + g_offset_us.load();
    now->sec = static_cast<int32_t>(us / 1000000);
    now->usec = static_cast<int32_t>(us % 1000000);
}

void say(const std::string& line) {
    std::printf("@@ %s\n", line.c_str());
    // A piped stdout is buffered in blocks; without the flush a test could wait until its timeout
    // for a line already printed.
    std::fflush(stdout);
}

void result(const std::string& what, int value) {
    say(what + " result=" + std::to_string(value));
}

// Holds the layer lock for a scope, so every early return releases it.
struct Locked {
    Locked() { sua_lock_context(); }
    ~Locked() { sua_unlock_context(); }
};

// Turns an event's name into its number by asking the layer for each type's name; types without a
// name are passed over, and -1 means no type matched.
int eventType(const std::string& name) {
    for (int type = 0; type < SUA_EVENT_TYPES; ++type)
        if (const char* known = sua_event_name(type); known != nullptr && name == known)
            return type;
    return -1;
}

// Reads nothing of the event but its tid, so the callanswer command can pass an event with only
// that field filled.
int answerCall(const sua_event* event, const Action& action) {
    Locked lock;
    sipc_message_record* answer = nullptr;
    int made = sua_call_make_answer(event->tid, action.status, &answer);
    // A non-zero result leaves before the answer is touched, as there may be no message to add
    // headers to.
    if (made != 0) return made;
    if (action.timer) sipc_message_add_header(answer, "Supported", "timer");
    sipc_message_add_content_length(answer, "0");
    return sua_call_post_answer(event->tid, action.status, answer);
}

// callanswer and transfer-notify are handled before the lock is taken here: answerCall takes it
// itself, and the transfer call is made without it.
int run(const sua_event* event, const Action& action) {
    if (action.name == "callanswer") return answerCall(event, action);
    if (action.name == "transfer-notify")
        return qlx_sua_transfer_send_notify(event->did, 3, "SIP/2.0 200 OK\r\n");
    Locked lock;
    if (action.name == "ack") return sua_call_post_ack(event->did, nullptr);
    if (action.name == "hangup") return sua_call_hangup(event->cid, event->did);
    if (action.name == "autoretry") return sua_event_auto_retry(event);
    if (action.name == "dialoginfo") return sua_insubscription_auto_answer_dialog(event);
    return -2;
}

// A refused rule stores and prints nothing, and command then returns false for the line.
bool addRule(std::istringstream& words, const std::string& text) {
    std::string name;
    Action action;
    words >> name >> action.name;
    const int type = eventType(name);
    // Keep these names in step with run: one missing here can't be used in a rule, and one missing
    // there ends in -2.
    static const char* const kKnown[] = {"ack",        "hangup",          "autoretry",
                                         "dialoginfo", "transfer-notify", "callanswer"};
    bool known = false;
    for (const char* k : kKnown) known = known || action.name == k;
    if (type < 0 || !known) return false;
    if (action.name == "callanswer") {
        std::string timer;
        // "callanswer 200 timer" gives status 200 and timer true; without the last word timer
        // stays false.
        words >> action.status >> timer;
        action.timer = timer == "timer";
    }
    g_actions[type].push_back(action);
    say("rule " + name + " " + action.name);
    (void)text;
    return true;
}

}  // namespace

void start(int socket, const std::string& address) {
    g_socket = socket;
    g_from = "<sip:harness@" + address + ">";
    sipc_clock_set(movableClock);
}

// Returns true for a known verb even when the layer refuses the request; that failure shows only
// in the printed result. An "on" line returns what addRule decides.
bool command(const std::string& text) {
    std::istringstream words(text);
    std::string verb;
    words >> verb;
    if (verb == "on") return addRule(words, text);
    if (verb == "clock-advance") {
        double seconds = 0;
        words >> seconds;
        g_offset_us += static_cast<long long>(seconds * 1e6);
        sua_wakeup();
        // The timers that the new time makes due run before "clock advanced" is printed, so a test
        // that waits for that line knows this step's work is done.
        beat();
        say("clock advanced");
        return true;
    }
    if (verb == "credentials") {
        std::string user, userid, password, realm;
        words >> user >> userid >> password >> realm;
        Locked lock;
        result("credentials", sua_add_authentication_info(user.c_str(), userid.c_str(),
                                                          password.c_str(), "", realm.c_str()));
        return true;
    }
    if (verb == "register") {
        std::string aor, registrar;
        int expires = 0;
        words >> aor >> registrar >> expires;
        Locked lock;
        sipc_message_record* reg = nullptr;
        const int rid = sua_register_make_first(aor.c_str(), registrar.c_str(), "", expires, "",
                                                &reg, g_socket);
        // Only a positive rid is posted. A failed make prints its code twice: -1 gives "rid=-1
        // result=-1".
        const int posted = rid > 0 ? sua_register_post(rid, reg) : rid;
        say("register-sent rid=" + std::to_string(rid) + " result=" + std::to_string(posted));
        return true;
    }
    if (verb == "unregister") {
        int rid = 0;
        words >> rid;
        Locked lock;
        sipc_message_record* reg = nullptr;
        // An interval of 0 in the refresh asks the registrar to drop the binding.
        int status = sua_register_make_refresh(rid, 0, &reg, 0);
        if (status == 0) status = sua_register_post(rid, reg);
        result("unregister-sent", status);
        return true;
    }
    if (verb == "registration") {
        int rid = 0;
        words >> rid;
        Locked lock;
        // The lock is held until the fields have been read from the layer's own record; an unknown
        // rid prints -1 for both.
        const sua_reg_rec* reg = sua_register_lookup(rid);
        say("registration rid=" + std::to_string(rid) +
            " period=" + std::to_string(reg != nullptr ? reg->period : -1) +
            " retries=" + std::to_string(reg != nullptr ? reg->retries : -1));
        return true;
    }
    if (verb == "call") {
        std::string to, from = g_from;
        // Without a second word the extraction fails before it changes from, which keeps the
        // harness's own address.
        words >> to >> from;
        Locked lock;
        sipc_message_record* invite = nullptr;
        int status = sua_call_make_invite(&invite, to.c_str(), from.c_str(), "", "", g_socket);
        // status is 0 once the INVITE is made, then becomes what starting it returned: the
        // positive call id, or an error code, printed as cid either way.
        if (status == 0) status = sua_call_start_invite(invite);
        say("call-sent cid=" + std::to_string(status));
        return true;
    }
    if (verb == "hangup") {
        int cid = 0, did = 0;
        words >> cid >> did;
        Locked lock;
        result("hangup", sua_call_hangup(cid, did));
        return true;
    }
    if (verb == "reinvite") {
        int did = 0;
        words >> did;
        Locked lock;
        sipc_message_record* request = nullptr;
        int status = sua_call_build_reinvite(did, &request);
        if (status == 0) status = sua_call_post_request(did, request);
        result("reinvite-sent", status);
        return true;
    }
    if (verb == "callanswer") {
        sua_event event{};
        Action action;
        action.name = verb;
        words >> event.tid >> action.status;
        result("callanswer", answerCall(&event, action));
        return true;
    }
    if (verb == "refer") {
        int did = 0;
        std::string target;
        words >> did >> target;
        // Called without taking the lock here, as run does for transfer-notify.
        result("refer-sent", qlx_sua_transfer_send_refer(did, target.c_str()));
        return true;
    }
    if (verb == "subscribe") {
        std::string to, event;
        int expires = 0;
        words >> to >> event >> expires;
        Locked lock;
        sipc_message_record* subscribe = nullptr;
        int status = sua_subscribe_make_first(&subscribe, to.c_str(), g_from.c_str(), "",
                                              event.c_str(), expires, g_socket);
        // As with call, the printed sid is the subscription's id on success and otherwise the
        // error code.
        if (status == 0) status = sua_subscribe_post_first(subscribe);
        say("subscribe-sent sid=" + std::to_string(status));
        return true;
    }
    return false;
}

// Runs without the lock, which each action takes as it needs. An action finishes before its "did"
// line is printed, and a failed one doesn't stop those after it.
void react(const sua_event* event) {
    const auto found = g_actions.find(event->type);
    if (found == g_actions.end()) return;
    for (const Action& action : found->second)
        say("did " + action.name + " tid=" + std::to_string(event->tid) +
            " result=" + std::to_string(run(event, action)));
}

void beat() {
    Locked lock;
    sua_periodic_actions();
}

}  // namespace sua_harness_calls
