// Incoming calls on a whole line against raw UDP callers: which line a new INVITE is for
// (internal users only from the unit itself, registered users, no match -> 404), the
// admission rules (do-not-disturb, forwarding, busy with its missed call, call waiting),
// the caller ID and 180 Ringing, an INVITE without SDP, and the end of a ringing call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "callmgr/line_state.h"
#include "callmgr/timer_table.h"
#include "incoming_line.h"
#include "onu/testing/scoped_env.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/call_log.h"
#include "phonecore/incoming_calls.h"
#include "phonecore/local_time.h"
#include "sipcore/list.h"
#include "sipua/sua_resolver.h"

namespace {

using namespace incoming_test;
using sua_exchange::headerOr;
using testing::HasSubstr;

// The first line of the line's first final or ringing answer to an INVITE.
// The first answer to the caller's INVITE that is not 100 Trying; with `callId`, answers of
// other calls (a late 487 of a call cancelled before) are passed over.
std::string outcome(Caller& caller, const std::string& callId = "") {
    for (int answers = 0; answers < 10; ++answers) {
        const std::optional<std::string> answer = caller.receive("SIP/2.0 ", 3s);
        if (!answer) return "none";
        const std::string line = sua_test::firstLine(*answer);
        if (line.rfind("SIP/2.0 100", 0) == 0) continue;
        if (!callId.empty() && headerOr(*answer, "Call-ID") != callId) continue;
        return line;
    }
    return "none";
}

// The line of the caller ID the last ring was started with, or -1.
int rungLine(const WholeLine& line) {
    const std::vector<std::string> rings = line.voiceCalls("vnh_GenCidAndFxsRing");
    if (rings.empty()) return -1;
    const std::string& last = rings.back();
    return last.find("\"chid\":1") != std::string::npos ? 1 : 0;
}

// Cancels the ringing call so that the next INVITE finds the line idle.
void cancel(WholeLine& line, Caller& caller, const std::string& callId, const std::string& user) {
    caller.send(caller.request("CANCEL", callId, 1, user));
    ASSERT_TRUE(caller.receive("SIP/2.0 487").has_value());
    ASSERT_TRUE(line.pumpUntil(
        [&] { return GetSysState(0) == SYS_STATE_IDLE && GetSysState(1) == SYS_STATE_IDLE; }));
}

TEST(IncomingCall, ReachesTheLineItIsAddressedTo) {
    auto line = incomingLine({}, 2);
    Caller own(*line, "127.0.0.1");
    Caller foreign(*line);
    struct Row {
        Caller* caller;
        const char* user;
        const char* fromUser;
        int rings;  // the line that rings; -1: refused
        const char* status;
    };
    const Row rows[] = {
        {&own, "fxs2", "peer", 1, "SIP/2.0 180 Ringing"},
        {&own, "fxs1", "peer", 0, "SIP/2.0 180 Ringing"},
        // From elsewhere fxsN is a user like any other, and no line has it.
        {&foreign, "fxs2", "peer", -1, "SIP/2.0 404 Not Found"},
        {&foreign, "1001", "peer", 0, "SIP/2.0 180 Ringing"},
        {&foreign, "2001", "peer", 1, "SIP/2.0 180 Ringing"},
        {&foreign, "9999", "peer", -1, "SIP/2.0 404 Not Found"},
        // The FXO port's caller name from elsewhere does not reach the FXO line.
        {&foreign, "2001", "fxstofxo", 1, "SIP/2.0 180 Ringing"},
        // A unit without an FXO line takes it for nothing special either.
        {&own, "1001", "fxstofxo", 0, "SIP/2.0 180 Ringing"},
    };
    int round = 0;
    for (const Row& row : rows) {
        const std::string callId = "route-" + std::to_string(++round);
        SCOPED_TRACE(callId + " to " + row.user);
        const std::size_t ringsBefore = line->voiceCalls("vnh_GenCidAndFxsRing").size();
        row.caller->send(row.caller->invite(
            callId, row.user, "",
            "<sip:" + std::string(row.fromUser) + "@" + row.caller->hostPort() + ">"));
        EXPECT_EQ(outcome(*row.caller, callId), row.status);
        if (row.rings < 0) {
            EXPECT_EQ(line->voiceCalls("vnh_GenCidAndFxsRing").size(), ringsBefore);
            continue;
        }
        EXPECT_EQ(rungLine(*line), row.rings);
        EXPECT_EQ(GetSysState(row.rings), SYS_STATE_RINGING);
        cancel(*line, *row.caller, callId, row.user);
    }
    // A "received" the caller writes on its own Via does not make it the unit itself.
    std::string forged =
        foreign.invite("route-forged", "fxs2", "", "<sip:peer@" + foreign.hostPort() + ">");
    forged.insert(forged.find(";branch="), ";received=127.0.0.1");
    const std::size_t ringsBefore = line->voiceCalls("vnh_GenCidAndFxsRing").size();
    foreign.send(forged);
    line->pumpFor(300ms);
    EXPECT_EQ(line->voiceCalls("vnh_GenCidAndFxsRing").size(), ringsBefore);
    EXPECT_EQ(GetSysState(1), SYS_STATE_IDLE);
}

TEST(IncomingCall, DirectIpCallGoesToLineZeroUnlessRefused) {
    auto line = incomingLine({}, 2);
    Caller caller(*line);
    // No user in the request URI.
    caller.send(caller.invite("direct-1", "", "", "<sip:ab@" + caller.hostPort() + ">"));
    EXPECT_EQ(outcome(caller), "SIP/2.0 180 Ringing");
    EXPECT_TRUE(
        journalHas(*line, "vnh_GenCidAndFxsRing", {"\"chid\":0", "\"number\":\"0123456789\""}));
    cancel(*line, caller, "direct-1", "");
}

TEST(IncomingCall, DirectIpCallIsRefusedWhenTheUnitSaysSo) {
    auto line = incomingLine({"line0.fxsport_flag=1"});
    Caller caller(*line);
    caller.send(caller.invite("direct-2", ""));
    EXPECT_EQ(outcome(caller), "SIP/2.0 603 Decline");
    caller.send(caller.request("OPTIONS", "direct-3", 1, ""));
    EXPECT_EQ(sua_test::firstLine(*caller.receive("SIP/2.0 ")), "SIP/2.0 603 Decline");
}

// The registrar's name stands for two hosts, as a cluster's may.
std::vector<std::string> twoRegistrarHosts(const std::string& name, int) {
    if (name == "registrar.test") return {"127.0.1.98", "127.0.1.99"};
    return {};
}

// With direct calls refused, a call for the line's number rings only when it comes through
// one of the line's servers, here a registrar given by a name of two addresses (either
// one is the registrar); one sent straight from anywhere else is refused and rings
// nothing.
TEST(IncomingCall, CallForTheNumberStraightToTheUnitIsRefusedWhenTheUnitSaysSo) {
    sua_resolver_set_lookup(twoRegistrarHosts);
    auto line = incomingLine({"line0.proxy0.host=registrar.test", "line0.fxsport_flag=1"});
    // The registrar's addresses are known, as the line's registration leaves them.
    std::string address;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (sua_resolve_name("registrar.test", AF_INET, &address) == SUA_NAME_PENDING &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(address, "127.0.1.98");
    Caller stranger(*line);
    stranger.send(stranger.invite("straight-1", "1001"));
    EXPECT_EQ(outcome(stranger), "SIP/2.0 603 Decline");
    EXPECT_TRUE(line->voiceCalls("vnh_GenCidAndFxsRing").empty());
    Caller registrar(*line, "127.0.1.99");
    registrar.send(registrar.invite("through-1", "1001"));
    EXPECT_EQ(outcome(registrar), "SIP/2.0 180 Ringing");
    EXPECT_EQ(rungLine(*line), 0);
    cancel(*line, registrar, "through-1", "1001");
    sua_resolver_set_lookup(nullptr);
}

TEST(IncomingCall, CallerIdIsRewrittenAndRingsWithTheDate) {
    auto line = incomingLine();
    Caller caller(*line);
    caller.send(caller.invite("cid-1", "1001", "",
                              "\"Alice\" <sip:+4930123456@" + caller.hostPort() + ">"));
    ASSERT_EQ(outcome(caller), "SIP/2.0 180 Ringing");
    const std::string ring = line->voiceCalls("vnh_GenCidAndFxsRing").back();
    EXPECT_THAT(ring, HasSubstr("\"fsk\":1"));
    EXPECT_THAT(ring, HasSubstr("\"number\":\"030123456\""));
    EXPECT_THAT(ring, HasSubstr("\"name\":\"Alice\""));
    EXPECT_THAT(ring, HasSubstr("\"cid_type\":0"));
    EXPECT_THAT(line->logText(), HasSubstr("after replace cid caller_id = 030123456"));
    const tessivo_call* call = line->line(0).call[0];
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->state, LCStateRinging);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_CALLIN);
    EXPECT_EQ(line->line(0).ringing[0], 1);
    // The ring start is on the monotonic clock of the timers: just before now on it (another
    // clock would be hours or years away; a loaded machine adds seconds at most).
    timeval now{};
    qlx_timer_now(&now);
    EXPECT_GE(now.tv_sec - call->ring_start.tv_sec, 0);
    EXPECT_LT(now.tv_sec - call->ring_start.tv_sec, 60);
}

TEST(IncomingCall, RingingAnswerRequiresReliabilityOnlyWhenTheOfferAsksFirst) {
    auto line = incomingLine();
    Caller caller(*line);
    struct Row {
        const char* supported;
        bool require;
    };
    const Row rows[] = {
        {"100rel", true}, {"100rel, timer", true}, {"timer, 100rel", false}, {nullptr, false}};
    int round = 0;
    for (const Row& row : rows) {
        const std::string callId = "rel-" + std::to_string(++round);
        SCOPED_TRACE(row.supported != nullptr ? row.supported : "(none)");
        const std::string extra =
            row.supported != nullptr ? std::string("Supported: ") + row.supported + "\n" : "";
        caller.send(caller.invite(callId, "1001", extra));
        const std::optional<std::string> ringing = caller.receive("SIP/2.0 180");
        ASSERT_TRUE(ringing.has_value());
        EXPECT_EQ(headerOr(*ringing, "Require"), row.require ? "100rel" : "");
        EXPECT_EQ(headerOr(*ringing, "Rseq"), row.require ? "1" : "");
        EXPECT_EQ(headerOr(*ringing, "Supported"), "eventlist, replaces, tdialog, 100rel");
        EXPECT_THAT(headerOr(*ringing, "Allow"), HasSubstr("MESSAGE"));
        cancel(*line, caller, callId, "1001");
    }
}

TEST(IncomingCall, CallThroughTheRegistrarNamesTheAccountInItsRingingAnswer) {
    auto line = incomingLine();
    Caller caller(*line);
    struct Row {
        const char* toHost;  // the host in the To of the INVITE
        const char* identity;
    };
    // The registrar's host picks the account; any other host none.
    const Row rows[] = {{"127.0.1.99", "\"Line0\" <sip:1001@127.0.1.99>"}, {"127.0.1.98", ""}};
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.toHost);
        const std::string callId = "via-" + std::to_string(++round);
        std::string invite = caller.invite(callId, "1001");
        const std::string to =
            "To: <sip:1001@" + line->address() + ":" + std::to_string(line->sipPort()) + ">";
        invite.replace(invite.find(to), to.size(),
                       std::string("To: <sip:1001@") + row.toHost + ">");
        caller.send(invite);
        const std::optional<std::string> ringing = caller.receive("SIP/2.0 180");
        ASSERT_TRUE(ringing.has_value());
        EXPECT_EQ(headerOr(*ringing, "P-Preferred-Identity"), row.identity);
        EXPECT_EQ(line->line(0).call[0]->proxy, line->line(0).main_proxy);
        cancel(*line, caller, callId, "1001");
    }
}

TEST(IncomingCall, BusyLineRefusesWith486AndKeepsTheMissedCalls) {
    auto line = incomingLine({"line0.dnd_mode=2"});
    Caller caller(*line);
    TessivoCore& lc = line->line(0);
    for (int i = 1; i <= 17; ++i) {
        caller.send(caller.invite("busy-" + std::to_string(i), "1001"));
        ASSERT_EQ(outcome(caller), "SIP/2.0 486 Busy Here") << i;
    }
    // A refused call's log entry may follow its 486.
    ASSERT_TRUE(line->pumpUntil([&] {
        return sipc_list_count(&lc.call_logs) == lc.max_call_logs && lc.call[0] == nullptr;
    }));
    ASSERT_EQ(sipc_list_count(&lc.call_logs), lc.max_call_logs);
    auto* last = static_cast<tessivo_call_log*>(sipc_list_element_at(&lc.call_logs, 14));
    EXPECT_EQ(last->direction, CALL_INCOMING);
    EXPECT_EQ(last->status, CALL_LOG_MISSED);
    EXPECT_EQ(last->duration, 0);
    EXPECT_THAT(std::string(last->from), HasSubstr("sip:peer@" + caller.hostPort()));
    EXPECT_THAT(std::string(last->to), HasSubstr("sip:1001@"));
    EXPECT_EQ(lc.call[0], nullptr);
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
}

TEST(IncomingCall, ForwardingAnswers302WithTheTarget) {
    struct Row {
        std::vector<std::string> settings;
        const char* contact;
    };
    const Row rows[] = {
        {{"line0.cfu_enable=1", "line0.cfu_number=2000"}, "<sip:2000@127.0.1.99>"},
        // Busy (here by do-not-disturb) with busy forwarding.
        {{"line0.dnd_mode=2", "line0.cfb_enable=1", "line0.cfb_number=3000"},
         "<sip:3000@127.0.1.99>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.contact);
        auto line = incomingLine(row.settings);
        Caller caller(*line);
        caller.send(caller.invite("fwd", "1001"));
        const std::optional<std::string> moved = caller.receive("SIP/2.0 302");
        ASSERT_TRUE(moved.has_value());
        EXPECT_EQ(headerOr(*moved, "Contact"), row.contact);
        EXPECT_EQ(sipc_list_count(&line->line(0).call_logs), 0);
    }
}

TEST(IncomingCall, WaitingCallRingsWithItsCallerIdAndTheWaitingTone) {
    auto line = incomingLine({"line0.call_waiting=1", "line0.call_waiting_caller_id=1"});
    Caller first(*line);
    Caller second(*line, "127.0.1.31");
    ASSERT_FALSE(connectedCall(*line, first, "talk").empty());
    ASSERT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    second.send(
        second.invite("waiting", "1001", "", "\"Bob\" <sip:5551234@" + second.hostPort() + ">"));
    EXPECT_EQ(outcome(second), "SIP/2.0 180 Ringing");
    EXPECT_TRUE(journalHas(*line, "vnh_GenCidAndFxsRing",
                           {"\"number\":\"5551234\"", "\"name\":\"Bob\"", "\"cid_type\":1"}));
    EXPECT_TRUE(journalHas(*line, "vnh_SetPlayTone", {"\"sid\":0", "\"tone\":27", "\"play\":1"}));
    EXPECT_EQ(GetSessionState(0, 1), SS_STATE_CALLIN);
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);

    // Call waiting switched off by the unconditional-forwarding setting: busy.
    line->setting("line0.cfu_enable=2");
    Caller third(*line, "127.0.1.32");
    third.send(third.invite("third", "1001"));
    EXPECT_EQ(outcome(third), "SIP/2.0 486 Busy Here");
}

TEST(IncomingCall, WaitForTheWaitingCallsCallerIdIsBounded) {
    // A caller ID that never seems to end: the main thread waits for it 3 s at the most.
    auto line = incomingLine({"line0.call_waiting=1", "line0.call_waiting_caller_id=1"}, 1,
                             {{"VOICE_CALLER_ID_MS", "20000"}});
    Caller first(*line);
    Caller second(*line, "127.0.1.31");
    ASSERT_FALSE(connectedCall(*line, first, "talk").empty());
    const auto start = std::chrono::steady_clock::now();
    second.send(second.invite("waiting", "1001"));
    ASSERT_TRUE(line->pumpUntil(
        [&] {
            return journalHas(*line, "vnh_SetPlayTone", {"\"tone\":27", "\"play\":1"});
        },
        30s));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 2900ms);
    EXPECT_LT(waited, 15s);  // not until the 20 s caller ID ends
}

TEST(IncomingCall, BusyForwardingTakesPrecedenceOverCallWaiting) {
    auto line =
        incomingLine({"line0.call_waiting=1", "line0.cfb_enable=1", "line0.cfb_number=3000"});
    Caller first(*line);
    Caller second(*line, "127.0.1.31");
    ASSERT_FALSE(connectedCall(*line, first, "talk").empty());
    second.send(second.invite("second", "1001"));
    const std::optional<std::string> moved = second.receive("SIP/2.0 302");
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(headerOr(*moved, "Contact"), "<sip:3000@127.0.1.99>");
}

TEST(IncomingCall, InviteWithoutOfferIsAnsweredWithOneAndTheAckCompletesTheCall) {
    auto line = incomingLine();
    Caller caller(*line);
    caller.send(caller.invite("nosdp", "1001", "", "", false));
    ASSERT_EQ(outcome(caller), "SIP/2.0 180 Ringing");
    TessivoCore& lc = line->line(0);
    ASSERT_NE(lc.call[0], nullptr);
    EXPECT_EQ(lc.call[0]->no_offer, 1);
    ASSERT_EQ(tessivo_core_accept_dialog(&lc, 0, 0), 0);
    const std::optional<std::string> ok = caller.receive("SIP/2.0 200");
    ASSERT_TRUE(ok.has_value());
    EXPECT_THAT(bodyOf(*ok), HasSubstr("m=audio "));
    caller.send(caller.request("ACK", "nosdp", 1, "1001", "", toTag(*ok),
                               peerSdp(caller.address(), 41000)));
    ASSERT_TRUE(line->pumpUntil([&] { return GetSysState(0) == SYS_STATE_CONNECT; }));
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_CALLIN_TALK);
    EXPECT_EQ(GetActiveSession(0), 0);
    EXPECT_EQ(lc.call[0]->state, LCStateConnected);
    EXPECT_TRUE(
        journalHas(*line, "vnh_SetRtpConfig", {"\"remIp\":\"127.0.1.30\"", "\"remPort\":41000"}));
}

TEST(IncomingCall, ByeWhileRingingAnswersTheInvite487AndFreesTheLine) {
    auto line = incomingLine();
    Caller caller(*line);
    caller.send(caller.invite("early-bye", "1001"));
    const std::optional<std::string> ringing = caller.receive("SIP/2.0 180");
    ASSERT_TRUE(ringing.has_value());
    caller.send(caller.request("BYE", "early-bye", 2, "1001", "", toTag(*ringing)));
    EXPECT_TRUE(caller.receive("SIP/2.0 487").has_value());
    ASSERT_TRUE(line->pumpUntil([&] { return GetSysState(0) == SYS_STATE_IDLE; }));
    EXPECT_TRUE(journalHas(*line, "vnh_SetRingFxs", {"\"ring\":0"}));
    EXPECT_EQ(line->line(0).call[0], nullptr);
}

TEST(IncomingCall, NoAnswerTimerRunsFromThePresentation) {
    auto line = incomingLine({"no_answer_time=20"});
    Caller caller(*line);
    caller.send(caller.invite("noanswer", "1001"));
    ASSERT_EQ(outcome(caller), "SIP/2.0 180 Ringing");
    EXPECT_THAT(line->logText(), HasSubstr("launch no answer timer timer after 20 sec"));
    timeval expiry{};
    ASSERT_EQ(qlx_timerNextExpiry(&expiry), 0);
    // 20 s from when it was launched, a moment before now (a loaded machine may make that
    // moment seconds, never make the timer longer).
    timeval now{};
    qlx_timer_now(&now);
    EXPECT_LE(expiry.tv_sec - now.tv_sec, 20);
    EXPECT_GE(expiry.tv_sec - now.tv_sec, 10);
}

// The do-not-disturb window in local time, on a clock the test sets.
std::time_t g_now = 0;
std::time_t testClock() {
    return g_now;
}

TEST(DoNotDisturb, WindowExcludesItsOwnStartAndEndMinutes) {
    onu::testing::ScopedEnv utc("TZ", "UTC");
    tzset();
    auto line = incomingLine({"line0.dnd_mode=1", "line0.dnd_window[0]=8", "line0.dnd_window[1]=0",
                              "line0.dnd_window[2]=18", "line0.dnd_window[3]=0"});
    phonecore::testing::setWallClock(testClock);
    auto at = [](int hour, int minute) {
        g_now = 1704067200 + hour * 3600 + minute * 60;  // 2024-01-01, UTC
        return tessivo_dnd_active(0);
    };
    EXPECT_EQ(at(8, 0), 0);
    EXPECT_EQ(at(8, 1), 1);
    EXPECT_EQ(at(17, 59), 1);
    EXPECT_EQ(at(18, 0), 0);
    EXPECT_EQ(at(3, 0), 0);
    // A window across midnight covers the night on both sides of it.
    line->setting("line0.dnd_window[0]=22");
    line->setting("line0.dnd_window[2]=6");
    EXPECT_EQ(at(23, 0), 1);
    EXPECT_EQ(at(5, 59), 1);
    EXPECT_EQ(at(6, 0), 0);
    EXPECT_EQ(at(12, 0), 0);
    line->setting("line0.dnd_mode=2");
    EXPECT_EQ(at(12, 0), 1);
    line->setting("line0.dnd_mode=0");
    EXPECT_EQ(at(12, 0), 0);
    phonecore::testing::setWallClock(nullptr);
}

}  // namespace
