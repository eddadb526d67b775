// Requests of the far end inside an incoming call (re-INVITE, UPDATE, INFO, MESSAGE and
// methods the unit does not know), a call that replaces another, and requests outside any
// call (OPTIONS, MESSAGE, the network's service NOTIFY, unknown methods), on a whole line
// against raw UDP peers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "incoming_line.h"
#include "phonecore/call.h"
#include "phonecore/phone_globals.h"

namespace {

using namespace incoming_test;
using sua_exchange::headerOr;
using testing::HasSubstr;
using testing::Not;

// Exercises what the line does with requests inside one established incoming call. Setup connects
// the call, and each test then sends requests through send() and checks three places: the SIP
// answer the caller receives, the call and line state, and the journal of voice calls. Answers are
// awaited with receive(); an ACK gets no answer, so its effect is awaited with pumpUntil(). The
// call sits in slot 0, and its dialog is addressed by the Call-ID "dialog" and the tag in tag_, so
// both must stay those of the connected call.
class InDialog : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests may use tag_ and call()
    // without checking them again.
    void SetUp() override {
        line_ = incomingLine({"line0.call_waiting=1"});
        caller_ = std::make_unique<Caller>(*line_);
        tag_ = connectedCall(*line_, *caller_, "dialog");
        ASSERT_FALSE(tag_.empty());
    }
    TessivoCore& lc() { return line_->line(0); }
    tessivo_call* call() { return lc().call[0]; }
    // A request of the caller inside its call.
    void send(const std::string& method, const std::string& extra = "",
              const std::string& body = "", const std::string& type = "application/sdp") {
        caller_->send(caller_->request(method, "dialog", ++cseq_, "1001", extra, tag_, body, type));
    }
    // The journal also holds what connecting the call recorded, so tests compare counts taken
    // before and after a step instead of expecting absolute numbers.
    std::size_t journalCount(const std::string& call) { return line_->voiceCalls(call).size(); }

    // Declared before caller_, which is built from *line_: members are destroyed in reverse order,
    // so the line outlives its caller.
    LinePtr line_;
    std::unique_ptr<Caller> caller_;
    std::string tag_;
    // send() increments before use, so the first request inside the call carries 2, above the 1 of
    // the INVITE that opened it.
    int cseq_ = 1;
};

// Hold and resume each take two steps. The 200 moves the call to an intermediate state
// (LCStateHeldByRemote, then LCStateRemoteUpdate), and only the ACK brings it to
// LCStateHeldByRemoteAcked or back to LCStateConnected. The stream flag is therefore checked after
// the ACK, and tone 37 must start with the hold and stop with the resume.
TEST_F(InDialog, FarEndHoldIsAnsweredRecvonlyAndResumedBySendrecv) {
    const std::size_t started = journalCount("vnh_SetRtpConfig");
    send("INVITE", "", peerSdp(caller_->address(), 40000, "sendonly"));
    const std::optional<std::string> held = caller_->receive("SIP/2.0 200");
    ASSERT_TRUE(held.has_value());
    EXPECT_THAT(bodyOf(*held), HasSubstr("a=recvonly"));
    EXPECT_EQ(call()->state, LCStateHeldByRemote);
    send("ACK");
    ASSERT_TRUE(line_->pumpUntil([&] { return call()->state == LCStateHeldByRemoteAcked; }));
    EXPECT_EQ(lc().stream_running[0], 0);
    EXPECT_TRUE(journalHas(*line_, "vnh_SetRtpSessionState", {"\"state\":0"}));
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":37", "\"play\":1"}));

    send("INVITE", "", peerSdp(caller_->address(), 40000, "sendrecv"));
    const std::optional<std::string> resumed = caller_->receive("SIP/2.0 200");
    ASSERT_TRUE(resumed.has_value());
    EXPECT_THAT(bodyOf(*resumed), HasSubstr("a=sendrecv"));
    EXPECT_EQ(call()->state, LCStateRemoteUpdate);
    send("ACK");
    ASSERT_TRUE(line_->pumpUntil([&] { return call()->state == LCStateConnected; }));
    EXPECT_EQ(lc().stream_running[0], 1);
    EXPECT_GT(journalCount("vnh_SetRtpConfig"), started);
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":37", "\"play\":0"}));
}

// An offer of recvonly means the far end still listens but sends nothing, so the line may only
// send. The call counts as held all the same. The negative check catches an answer that merely
// echoes the offered direction.
TEST_F(InDialog, RecvonlyOfferIsAnsweredSendonly) {
    send("INVITE", "", peerSdp(caller_->address(), 40000, "recvonly"));
    const std::optional<std::string> answer = caller_->receive("SIP/2.0 200");
    ASSERT_TRUE(answer.has_value());
    EXPECT_THAT(bodyOf(*answer), HasSubstr("a=sendonly"));
    EXPECT_THAT(bodyOf(*answer), Not(HasSubstr("a=recvonly")));
    EXPECT_EQ(call()->state, LCStateHeldByRemote);
}

// The answer to a hold names the line's own address: the holding side sends its music on
// hold there (a "0.0.0.0" answer gives it nowhere to send).
TEST_F(InDialog, HoldOffersAreAnsweredFromTheLinesAddress) {
    struct Row {
        const char* offered;
        const char* answered;
    } const rows[] = {
        {"sendonly", "a=recvonly"}, {"recvonly", "a=sendonly"}, {"inactive", "a=inactive"}};
    const std::string address = "c=IN IP4 " + line_->address();
    // The call is not resumed between rows, so the second and third offers reach a call that is
    // already on hold.
    for (const Row& row : rows) {
        send("INVITE", "", peerSdp(caller_->address(), 40000, row.offered));
        const std::optional<std::string> answer = caller_->receive("SIP/2.0 200");
        ASSERT_TRUE(answer.has_value()) << row.offered;
        const std::string sdp = bodyOf(*answer);
        EXPECT_THAT(sdp, HasSubstr(row.answered)) << row.offered;
        EXPECT_THAT(sdp, HasSubstr(address)) << row.offered;
        EXPECT_THAT(sdp, Not(HasSubstr("0.0.0.0"))) << row.offered;
        // Completes this row's INVITE exchange before the next re-INVITE, since SIP does not allow
        // a new INVITE in a dialog while another is in progress.
        send("ACK");
        ASSERT_TRUE(line_->pumpUntil([&] { return call()->state == LCStateHeldByRemoteAcked; }))
            << row.offered;
    }
}

// Here offer and answer swap places: the 200 carries the line's offer and the ACK the caller's
// answer.
TEST_F(InDialog, ReinviteWithoutOfferGetsOneAndTheAckRestartsTheMedia) {
    send("INVITE");
    const std::optional<std::string> offer = caller_->receive("SIP/2.0 200");
    ASSERT_TRUE(offer.has_value());
    EXPECT_THAT(bodyOf(*offer), HasSubstr("m=audio "));
    EXPECT_EQ(call()->state, LCStateConnected);
    send("ACK", "", peerSdp(caller_->address(), 42000));
    // The state is LCStateConnected before and after the ACK, so it cannot show that the ACK was
    // handled. Port 42000 appears only in the ACK's body, which makes its arrival in the RTP
    // configuration the thing to wait for.
    ASSERT_TRUE(line_->pumpUntil(
        [&] { return journalHas(*line_, "vnh_SetRtpConfig", {"\"remPort\":42000"}); }));
    EXPECT_EQ(call()->state, LCStateConnected);
}

// UPDATE has no ACK, so its offer and answer are complete with the 200. The new port is expected
// in the journal as soon as that answer is in, without further pumping.
TEST_F(InDialog, UpdateWithNewMediaRestartsAtOnce) {
    send("UPDATE", "", peerSdp(caller_->address(), 43000));
    const std::optional<std::string> ok = caller_->receive("SIP/2.0 200");
    ASSERT_TRUE(ok.has_value());
    EXPECT_THAT(bodyOf(*ok), HasSubstr("m=audio "));
    EXPECT_EQ(headerOr(*ok, "Supported"), "eventlist, replaces, tdialog, 100rel");
    EXPECT_TRUE(journalHas(*line_, "vnh_SetRtpConfig", {"\"remPort\":43000"}));
    EXPECT_EQ(call()->state, LCStateConnected);
    // Without SDP: a plain 200.
    send("UPDATE");
    const std::optional<std::string> plain = caller_->receive("SIP/2.0 200");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(bodyOf(*plain), "");
}

TEST_F(InDialog, RelayedKeysArePlayedAndEveryInfoIsAnswered) {
    struct Row {
        const char* body;
        const char* played;  // null: nothing
    };
    // The rows vary the case of the field names and the space after "=", neither of which may
    // matter. Digits map to their own value, "*" to 10 and "#" to 11. "A" plays nothing, yet its
    // INFO still gets a 200.
    const Row rows[] = {
        {"Signal= 5\r\nDuration= 160\r\n", "\"event\":5,\"duration_ms\":160"},
        {"signal=*\r\nduration=100\r\n", "\"event\":10,\"duration_ms\":100"},
        {"SIGNAL=#\r\nDURATION=90\r\n", "\"event\":11,\"duration_ms\":90"},
        {"Signal=A\r\nDuration=160\r\n", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        const std::size_t before = journalCount("vnh_SipInfoPlayTone");
        send("INFO", "", row.body, "application/dtmf-relay");
        ASSERT_TRUE(caller_->receive("SIP/2.0 200").has_value());
        const std::vector<std::string> played = line_->voiceCalls("vnh_SipInfoPlayTone");
        if (row.played == nullptr) {
            EXPECT_EQ(played.size(), before);
        } else {
            // Fatal on purpose: exactly one new entry guarantees that back() exists and belongs to
            // this row.
            ASSERT_EQ(played.size(), before + 1);
            EXPECT_THAT(played.back(), HasSubstr(row.played));
        }
    }
}

TEST_F(InDialog, MessageIsAcceptedAndUnknownMethodsGet501) {
    send("MESSAGE", "", "hello", "text/plain");
    EXPECT_TRUE(caller_->receive("SIP/2.0 200").has_value());
    EXPECT_THAT(line_->logText(), HasSubstr("hello"));
    send("PUBLISH");
    EXPECT_TRUE(caller_->receive("SIP/2.0 501").has_value());
    // Sent after the 501 to show that refusing an unknown method leaves the dialog usable and the
    // call connected.
    send("OPTIONS");
    const std::optional<std::string> options = caller_->receive("SIP/2.0 200");
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(headerOr(*options, "Accept"), "application/sdp");
    EXPECT_EQ(call()->state, LCStateConnected);
}

TEST_F(InDialog, ReplacesEndsTheCallItNames) {
    Caller transferee(*line_, "127.0.1.31");
    // Tags are named from the line's point of view: to-tag is the line's own tag of the first
    // call, from-tag the one its caller chose. Swapped, they would not identify the dialog.
    const std::string replaces = "dialog;to-tag=" + tag_ + ";from-tag=caller";
    transferee.send(transferee.invite("replacing", "1001", "Replaces: " + replaces + "\n"));
    // The named call ends, the new one is answered at once, without ringing.
    const std::optional<std::string> bye = caller_->receive("BYE ");
    ASSERT_TRUE(bye.has_value());
    caller_->answer(*bye, "200 OK");
    const std::optional<std::string> ok = transferee.receive("SIP/2.0 200");
    ASSERT_TRUE(ok.has_value());
    transferee.send(transferee.request("ACK", "replacing", 1, "1001", "", toTag(*ok)));
    // Slot 0 is still taken when the replacing INVITE arrives, so the new call gets slot 1.
    // Afterwards slot 0 is empty, the active session is 1, and the line as a whole still counts as
    // connected.
    ASSERT_TRUE(line_->pumpUntil(
        [&] { return lc().call[1] != nullptr && lc().call[1]->state == LCStateConnected; }));
    EXPECT_EQ(lc().call[0], nullptr);
    EXPECT_EQ(GetActiveSession(0), 1);
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
}

// Requests outside calls.
class OutsideCalls : public ::testing::Test {
  protected:
    OutsideCalls() : line_(incomingLine()), stranger_(*line_), registrar_(*line_, "127.0.1.99") {}
    LinePtr line_;
    Caller stranger_;
    Caller registrar_;
};

TEST_F(OutsideCalls, MessageAndOptionsAreAnsweredUnknownMethodsAnd404sToo) {
    stranger_.send(stranger_.request("MESSAGE", "m1", 1, "1001", "", "", "hi", "text/plain"));
    EXPECT_TRUE(stranger_.receive("SIP/2.0 200").has_value());
    stranger_.send(stranger_.request("OPTIONS", "o1", 1, "1001"));
    const std::optional<std::string> options = stranger_.receive("SIP/2.0 200");
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(headerOr(*options, "Accept"), "application/sdp");
    EXPECT_THAT(headerOr(*options, "Allow"), HasSubstr("REFER"));
    stranger_.send(stranger_.request("PUBLISH", "p1", 1, "1001"));
    EXPECT_TRUE(stranger_.receive("SIP/2.0 501").has_value());
    stranger_.send(stranger_.request("MESSAGE", "m2", 1, "nobody", "", "", "hi", "text/plain"));
    EXPECT_TRUE(stranger_.receive("SIP/2.0 404").has_value());
}

// The same body is sent three times and answered with 200 each time; only its effect differs. The
// registrar has to come last, because the earlier checks expect an empty journal and a clear flag,
// and both would stay changed after an accepted NOTIFY.
TEST_F(OutsideCalls, ServiceNotifyCountsOnlyFromTheLinesServers) {
    const std::string body =
        "Messages-Waiting: yes\r\n<call-waiting active=\"true\"/>\r\n"
        "<hot-line-service><addr>5000</addr><timeout>7</timeout></hot-line-service>\r\n";
    stranger_.send(stranger_.request("NOTIFY", "n1", 1, "1001", "Event: ua-profile\n", "", body,
                                     "application/simserv+xml"));
    EXPECT_TRUE(stranger_.receive("SIP/2.0 200").has_value());
    EXPECT_TRUE(line_->voiceCalls("vnh_GenFskVmwi").empty());
    EXPECT_EQ(line_->line(0).fxsfeatureFlags & FXS_MESSAGE_WAITING, 0);
    EXPECT_THAT(line_->logText(), HasSubstr("body ignored"));
    // Nor from a stranger that writes the server's address on its own Via.
    std::string forged = stranger_.request("NOTIFY", "n1b", 1, "1001", "Event: ua-profile\n", "",
                                           body, "application/simserv+xml");
    forged.insert(forged.find(";branch="), ";received=" + registrar_.address());
    stranger_.send(forged);
    EXPECT_TRUE(stranger_.receive("SIP/2.0 200").has_value());
    EXPECT_TRUE(line_->voiceCalls("vnh_GenFskVmwi").empty());
    EXPECT_EQ(line_->line(0).fxsfeatureFlags & FXS_MESSAGE_WAITING, 0);

    registrar_.send(registrar_.request("NOTIFY", "n2", 1, "1001", "Event: ua-profile\n", "", body,
                                       "application/simserv+xml"));
    EXPECT_TRUE(registrar_.receive("SIP/2.0 200").has_value());
    EXPECT_TRUE(journalHas(*line_, "vnh_GenFskVmwi", {"\"chid\":0"}));
    EXPECT_NE(line_->line(0).fxsfeatureFlags & FXS_MESSAGE_WAITING, 0);
    namespace flash = callmgr::flash;
    EXPECT_EQ(flash::read(flash::hotline_mode, 0), 2u);
    EXPECT_EQ(flash::readText(flash::hotline_number, 0), "5000");
    EXPECT_EQ(line_->line(0).hotline_timeout, 7);
    // Reads single bytes, so the check does not depend on the byte order of the host: the value
    // 0x00000010 stored big-endian has its 0x10 in byte 3.
    const uint8_t* flags =
        cwmpSavedEvtMsg.bytes + CWMP_LINE_STATUS_OFFSET + CWMP_SERVICE_FLAGS_OFFSET;
    EXPECT_EQ(flags[3], 0x10);  // call waiting, big-endian
}

}  // namespace

namespace {

// The session refresh this side sends (RFC 4028) and the far end refuses.
TEST(SessionRefresh, RefusedUpdateKeepsTheCallUnlessTheDialogIsGone) {
    auto line = incomingLine({"line0.proxy0.SessionUpdateTimer=90"});
    Caller caller(*line);
    // This side refreshes the session, with UPDATE (the caller allows it).
    caller.send(caller.invite("refresh", "1001",
                              "Supported: timer\nSession-Expires: 90;refresher=uas\n"
                              "Allow: INVITE, ACK, BYE, CANCEL, UPDATE\n"));
    ASSERT_TRUE(caller.receive("SIP/2.0 180").has_value());
    TessivoCore& lc = line->line(0);
    ASSERT_EQ(tessivo_core_accept_dialog(&lc, 0, 0), 0);
    const std::optional<std::string> ok = caller.receive("SIP/2.0 200");
    ASSERT_TRUE(ok.has_value());
    // The rest of the test needs the line to be the refresher; otherwise it would send no UPDATE
    // to refuse.
    ASSERT_THAT(headerOr(*ok, "Session-Expires"), HasSubstr("refresher=uas"));
    caller.send(caller.request("ACK", "refresh", 1, "1001", "", toTag(*ok)));
    ASSERT_TRUE(line->pumpUntil([&] { return GetSysState(0) == SYS_STATE_CONNECT; }));

    // Glare: 491. The call stays; the refresh goes again shortly after.
    line->advance(std::chrono::seconds(46));
    std::optional<std::string> update = caller.receive("UPDATE ");
    ASSERT_TRUE(update.has_value());
    caller.answer(*update, "491 Request Pending");
    // The expected result is that nothing changes, which leaves no condition to wait for; a fixed
    // time lets the 491 be handled.
    line->pumpFor(200ms);
    ASSERT_NE(lc.call[0], nullptr);
    EXPECT_EQ(lc.call[0]->state, LCStateConnected);
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);

    // The far end has lost the dialog: 481 ends the call with BYE.
    line->advance(std::chrono::seconds(3));
    update = caller.receive("UPDATE ");
    ASSERT_TRUE(update.has_value());
    caller.answer(*update, "481 Call/Transaction Does Not Exist");
    const std::optional<std::string> bye = caller.receive("BYE ");
    ASSERT_TRUE(bye.has_value());
    caller.answer(*bye, "200 OK");
    EXPECT_TRUE(line->pumpUntil([&] { return lc.call[0] == nullptr; }));
}

}  // namespace
