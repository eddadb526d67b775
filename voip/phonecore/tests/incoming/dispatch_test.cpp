// The event pump and the dispatcher's line-level handling: events go to the dispatcher
// only once the phone core is ready; the network conference's pair of REFERs (the call to
// the conference server in slot 2), and that call's end, on a whole line against raw UDP
// peers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <string>

#include "callmgr/line_state.h"
#include "incoming_line.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/phone_globals.h"

namespace {

using namespace incoming_test;
using sua_exchange::headerOr;
using testing::HasSubstr;

TEST(EventPump, HandsEventsToTheDispatcherOnlyOnceThePhoneCoreIsReady) {
    auto line = incomingLine();
    Caller caller(*line);
    g_tessivo_core_ready = 0;
    caller.send(caller.invite("pump", "1001"));
    // The INVITE's event is queued; the pump leaves it there while the core is not ready.
    pollfd queued{sua_event_pipe_fd(), POLLIN, 0};
    ASSERT_EQ(poll(&queued, 1, 2000), 1);
    qlx_tessivo_core_iterate_sua();
    EXPECT_FALSE(caller.receiveUnpumped("SIP/2.0 1", 200ms).has_value());
    g_tessivo_core_ready = 1;
    tessivo_core_iterate(&line->line(0), 0);
    EXPECT_TRUE(caller.receiveUnpumped("SIP/2.0 100", 1s).has_value());
    EXPECT_TRUE(caller.receiveUnpumped("SIP/2.0 180", 1s).has_value());
    EXPECT_EQ(GetSysState(0), SYS_STATE_RINGING);
}

// A call of the line in `slot` to `peer`, answered and acknowledged; the INVITE's text.
std::string outgoingCall(WholeLine& line, Caller& peer, int slot) {
    TessivoCore* lc = &line.line(0);
    const std::string target = "sip:far@" + peer.hostPort();
    if (tessivo_core_invite(lc, slot, target.c_str()) <= 0) return {};
    std::optional<std::string> invite = peer.receive("INVITE ");
    if (!invite) return {};
    peer.answer(*invite, "200 OK", "", peerSdp(peer.address(), 44000 + 2 * slot));
    if (!line.pumpUntil([&] { return lc->call[slot] != nullptr && lc->call[slot]->state == 2; }))
        return {};
    return *invite;
}

// The tag of the From of a message text.
std::string fromTag(const std::string& text) {
    const std::string from = headerOr(text, "From");
    return from.substr(from.find(";tag=") + 5);
}

TEST(NetworkConference, NotifiesBringTheSecondReferAndTheConferenceCallCanEnd) {
    // The line hosts three-way calls on the conference server.
    auto line = incomingLine({"line0.fxsport_flag=16"});
    Caller party(*line);
    Caller second(*line, "127.0.1.31");
    Caller server(*line, "127.0.1.32");
    // Both parties are in calls; the first REFER (of the second party) has gone.
    const std::string first = outgoingCall(*line, party, 0);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(outgoingCall(*line, second, 1).empty());
    const std::string conference = outgoingCall(*line, server, TESSIVO_CONFERENCE_SLOT);
    ASSERT_FALSE(conference.empty());
    const std::string callId = headerOr(conference, "Call-ID");
    const std::string unitTag = fromTag(conference);
    SetSysState(0, SYS_STATE_SERVER_CONF_REFER1);
    SetActiveSession(0, 0, 1);

    // The server reports the first party's transfer, then the second one.
    int cseq = 1;
    auto notify = [&] {
        server.send(server.request("NOTIFY", callId, ++cseq, "unit", "Event: refer\n", unitTag,
                                   "SIP/2.0 200 OK\r\n", "message/sipfrag"));
        return server.receive("SIP/2.0 200").has_value();
    };
    ASSERT_TRUE(notify());
    EXPECT_EQ(GetSysState(0), SYS_STATE_SERVER_CONF_REFER2);
    ASSERT_TRUE(notify());
    const std::optional<std::string> refer = server.receive("REFER ");
    ASSERT_TRUE(refer.has_value());
    const std::string referTo = headerOr(*refer, "Refer-To");
    EXPECT_THAT(referTo, HasSubstr("?Replaces="));
    EXPECT_THAT(referTo, HasSubstr(headerOr(first, "Call-ID")));
    server.answer(*refer, "202 Accepted");
    EXPECT_EQ(GetSysState(0), SYS_STATE_IN3WAY);

    // The server ends the conference call: the line hears the busy tone and is idle (the
    // parties' calls are the server's now).
    server.send(server.request("BYE", callId, ++cseq, "unit", "", unitTag));
    ASSERT_TRUE(server.receive("SIP/2.0 200").has_value());
    ASSERT_TRUE(line->pumpUntil([] { return GetSysState(0) == SYS_STATE_IDLE; }));
    EXPECT_EQ(line->line(0).call[TESSIVO_CONFERENCE_SLOT], nullptr);
    EXPECT_TRUE(journalHas(*line, "vnh_SetPlayTone", {"\"sid\":0", "\"tone\":17", "\"play\":1"}));
}

TEST(LocalConference, EndOfTheConferenceCallKeepsTheOtherParty) {
    // Conference mixed on the unit: the other session of slot 2 is session 1.
    auto line = incomingLine();
    Caller party(*line);
    Caller server(*line, "127.0.1.32");
    ASSERT_FALSE(outgoingCall(*line, party, 1).empty());
    const std::string conference = outgoingCall(*line, server, TESSIVO_CONFERENCE_SLOT);
    ASSERT_FALSE(conference.empty());
    SetSysState(0, SYS_STATE_IN3WAY);
    SetActiveSession(0, 0, 1);
    server.send(
        server.request("BYE", headerOr(conference, "Call-ID"), 2, "unit", "", fromTag(conference)));
    ASSERT_TRUE(server.receive("SIP/2.0 200").has_value());
    ASSERT_TRUE(line->pumpUntil([] { return GetSysState(0) == SYS_STATE_CONNECT; }));
    EXPECT_EQ(GetActiveSession(0), 1);
    EXPECT_NE(line->line(0).call[1], nullptr);
    // The DSP conference record carries session 1's entry, in its place.
    EXPECT_TRUE(journalHas(*line, "vnh_SetConference", {"\"entry1\":{\"chid\":0,\"sid\":1"}));
}

}  // namespace
