// Calls through the real peers of the bed: out to baresip from the handset, in from baresip
// to the handset (answered and missed), and the refusals the unit sends itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "onu/testbed/capture.h"
#include "onu/testing/file_text.h"
#include "solar_bed.h"

namespace {

using onu::testbed::LadderRow;
using solar_e2e::kCaptureRead;
using solar_e2e::kReady;
using solar_e2e::SipMessage;
using solar_e2e::SolarBed;
using namespace std::chrono_literals;

// The captures tell the three ends apart by these addresses, so they must agree with the bed's
// network. The pattern for the RTP configuration below repeats baresip's address as plain text and
// has to change with it.
const std::string kUnit = "198.51.100.1";
const std::string kProxy = "198.51.100.2";
const std::string kBaresip = "198.51.100.3";

// The rows of a ladder as "src>dst what cseq", for comparing sequences.
std::vector<std::string> rows(const std::vector<LadderRow>& ladder) {
    // The cseq field holds number and method, so a request ends in "INVITE 20 INVITE" and the
    // answer to it in "407 20 INVITE".
    std::vector<std::string> out;
    for (const LadderRow& r : ladder)
        out.push_back(r.src + ">" + r.dst + " " + r.what + " " + r.cseq);
    return out;
}

// True when `wanted` appear in `all` in this order (other rows may come between).
bool inOrder(const std::vector<std::string>& all, const std::vector<std::string>& wanted) {
    // One pass through the ladder: each wanted row is searched for from just behind the last hit.
    // In a, b, a the rows a, a are found, but b, a, b are not.
    auto at = all.begin();
    for (const std::string& row : wanted) {
        at = std::find(at, all.end(), row);
        if (at == all.end()) return false;
        // Moving past the hit makes a row that is wanted twice need two rows of the ladder.
        ++at;
    }
    return true;
}

std::string ladderText(const onu::testbed::Capture& wire) {
    return onu::testbed::ladderText(wire.ladder());
}

// The answers with `status` the unit gave to INVITEs, each once however often a slow ACK
// made it send them again.
long answersOf(const std::vector<SipMessage>& messages, const std::string& status) {
    // The count itself drops no repeats; callers first pass the messages through
    // withoutRetransmissions. The method test leaves out answers to other requests, such as the
    // 200 to a CANCEL.
    return std::count_if(messages.begin(), messages.end(), [&](const SipMessage& m) {
        return m.src == kUnit && m.status == status && m.cseqMethod == "INVITE";
    });
}

// True once the capture shows the answer `status` from `src` to a request `method`.
bool answered(const std::vector<SipMessage>& messages, const std::string& src,
              const std::string& status, const std::string& method) {
    // A SIP answer carries no method of its own, so the method in its CSeq tells a 200 to a BYE
    // from a 200 to an INVITE.
    return std::any_of(messages.begin(), messages.end(), [&](const SipMessage& m) {
        return m.src == src && m.status == status && m.cseqMethod == method;
    });
}

class Calls : public solar_e2e::SolarTest {
  protected:
    // Starts the unit with VOICE_RTP set, since a test here counts real RTP packets. Tests wrap
    // the call in ASSERT_NO_FATAL_FAILURE because a fatal failure inside a helper leaves the
    // helper alone, and the test would go on without a unit.
    void start(solar_e2e::SolarBedOptions options = {}) {
        startUnit(std::move(options), {{"VOICE_RTP", "1"}});
    }
};

// Follows one call from dial tone to call log. The journal shows what the unit asked of the voice
// library, the capture what went over the wire, and at the end the two are compared by the RTP
// port.
TEST_F(Calls, OutgoingToBaresipWithAuthenticationMediaAndCallLog) {
    ASSERT_NO_FATAL_FAILURE(start());
    onu::testbed::Capture wire(unit->bed(), "outgoing");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    const onu::testbed::Handset phone = unit->handset(0);
    ASSERT_TRUE(phone.offHook().ok());
    // Dialling waits for the dial tone, so that no digit is sent before the line is ready for it.
    ASSERT_TRUE(journal("\"call\":\"vnh_SetPlayTone\",\"chid\":0,\"sid\":0,\"tone\":12,\"play\":1"))
        << "no dial tone";
    ASSERT_TRUE(phone.dial("1002").ok());
    ASSERT_TRUE(journal("\"call\":\"vnh_SetPlayTone\",\"chid\":0,\"sid\":0,\"tone\":16,\"play\":1"))
        << "no ringback";
    // The matching entry is kept, because its remote port is compared with baresip's answer after
    // the call.
    const std::optional<std::string> rtp = unit->journal().waitFor(
        "\"call\":\"vnh_SetRtpConfig\".*\"remIp\":\"198.51.100.3\"", kReady);
    ASSERT_TRUE(rtp) << "no RTP configuration towards baresip";
    ASSERT_TRUE(journal("\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":0,\"state\":3"));
    // The call lasts until more than 50 packets went each way (some 1 s of media).
    auto packets = [&](const std::string& from) {
        // Adds up the packets of the streams that start at this address. rfind at position 0 is a
        // test for a prefix, and the colon keeps an address ending in .1 from matching one ending
        // in .10.
        long count = 0;
        for (const onu::testbed::RtpStream& stream : wire.rtpStreams())
            if (stream.src.rfind(from + ":", 0) == 0) count += stream.packets;
        return count;
    };
    EXPECT_TRUE(solar_e2e::waitUntil([&] { return packets(kUnit) > 50 && packets(kBaresip) > 50; },
                                     kReady, kCaptureRead))
        << "RTP did not flow both ways";
    ASSERT_TRUE(phone.onHook().ok());
    // The capture may stop only once the BYE has its answer; otherwise the last row wanted below
    // could be missing.
    EXPECT_TRUE(solar_e2e::waitSip(wire.pcap(), [](const auto& messages) {
        return answered(messages, kProxy, "200", "BYE");
    })) << "the BYE was not answered";
    wire.stop();

    const std::vector<std::string> ladder = rows(wire.ladder());
    // The first INVITE, number 20, is challenged with 407 and sent again as 21 with credentials.
    // The ACK repeats the number of the INVITE it confirms, and the BYE takes the next one, 22.
    EXPECT_TRUE(inOrder(
        ladder,
        {kUnit + ">" + kProxy + " INVITE 20 INVITE", kProxy + ">" + kUnit + " 407 20 INVITE",
         kUnit + ">" + kProxy + " INVITE 21 INVITE", kProxy + ">" + kUnit + " 180 21 INVITE",
         kProxy + ">" + kUnit + " 200 21 INVITE", kUnit + ">" + kProxy + " ACK 21 ACK",
         kUnit + ">" + kProxy + " BYE 22 BYE", kProxy + ">" + kUnit + " 200 22 BYE"}))
        << ladderText(wire);
    // The RTP configuration names baresip's port of its answer.
    const std::vector<LadderRow> all = wire.ladder();
    // The answer is looked for where baresip sends it, before the proxy passes it on. The media
    // test skips a 200 without a session description, such as one to a BYE.
    const auto answer = std::find_if(all.begin(), all.end(), [](const LadderRow& r) {
        return r.what == "200" && r.src == kBaresip && !r.media.empty();
    });
    ASSERT_NE(answer, all.end()) << ladderText(wire);
    // Skips the six characters of "audio " and takes the text up to the next blank: "audio 4000
    // RTP" would give "4000".
    const std::string port = answer->media.substr(6, answer->media.find(' ', 6) - 6);
    // The comma after the port keeps 4000 from matching 40001.
    EXPECT_NE(rtp->find("\"remPort\":" + port + ","), std::string::npos) << *rtp;
    // The log row is written after the hang-up at a moment the test cannot know, so it is polled
    // for.
    EXPECT_TRUE(solar_e2e::waitUntil(
        [&] {
            return unit->callLog(0).find("Outgoing call</td><td>completed") != std::string::npos;
        },
        kReady))
        << unit->callLog(0);
    EXPECT_NE(unit->callLogStore().find(",success,"), std::string::npos) << unit->callLogStore();
}

TEST_F(Calls, IncomingFromBaresipRingsIsAnsweredAndEndsByTheFarEnd) {
    ASSERT_NO_FATAL_FAILURE(start());
    onu::testbed::Capture wire(unit->bed(), "incoming");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    ASSERT_TRUE(unit->bed().baresip("dial", "sip:1001@" + kProxy).ok());
    ASSERT_TRUE(journal("\"call\":\"vnh_GenCidAndFxsRing\",\"chid\":0,.*\"1002\""))
        << "no caller ID and ring";
    // Lifting the handset while the line rings answers the call.
    ASSERT_TRUE(unit->handset(0).offHook().ok());
    ASSERT_TRUE(journal("\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":0,\"state\":3"))
        << "not answered";
    // baresip hangs up once the ACK of its call is on the wire.
    EXPECT_TRUE(solar_e2e::waitSip(wire.pcap(), [](const std::vector<SipMessage>& messages) {
        return std::any_of(messages.begin(), messages.end(), [](const SipMessage& m) {
            return m.src == kProxy && m.dst == kUnit && m.method == "ACK";
        });
    })) << "no ACK";
    // The far end hangs up this time, so the BYE comes in and the unit has to answer it and stop
    // its media.
    ASSERT_TRUE(unit->bed().baresip("hangup").ok());
    EXPECT_TRUE(journal("\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":0,\"state\":0"))
        << "media not stopped";
    EXPECT_TRUE(solar_e2e::waitSip(wire.pcap(), [](const auto& messages) {
        return answered(messages, kUnit, "200", "BYE");
    })) << "the BYE was not answered";
    ASSERT_TRUE(unit->handset(0).onHook().ok());
    wire.stop();
    const std::vector<std::string> ladder = rows(wire.ladder());
    const std::vector<LadderRow> all = wire.ladder();
    // The caller's side chooses the CSeq, so it is read from the INVITE that reached the unit
    // instead of being written down here.
    const auto invite = std::find_if(all.begin(), all.end(), [](const LadderRow& r) {
        return r.what == "INVITE" && r.dst == kUnit;
    });
    ASSERT_NE(invite, all.end()) << ladderText(wire);
    const std::string cseq = invite->cseq;
    // Takes the number alone: from "100 INVITE" comes "100", which the ACK repeats, while the BYE
    // is expected with "101".
    const std::string seq = cseq.substr(0, cseq.find(' '));
    EXPECT_TRUE(inOrder(
        ladder, {kProxy + ">" + kUnit + " INVITE " + cseq, kUnit + ">" + kProxy + " 100 " + cseq,
                 kUnit + ">" + kProxy + " 180 " + cseq, kUnit + ">" + kProxy + " 200 " + cseq,
                 kProxy + ">" + kUnit + " ACK " + seq + " ACK",
                 kProxy + ">" + kUnit + " BYE " + std::to_string(std::stoi(seq) + 1) + " BYE",
                 kUnit + ">" + kProxy + " 200 " + std::to_string(std::stoi(seq) + 1) + " BYE"}))
        << ladderText(wire);
    // From here on this name hides the helper function answered. Comparing the whole cseq picks
    // the 200 to the INVITE and not the one to the BYE.
    const auto answered = std::find_if(all.begin(), all.end(), [&](const LadderRow& r) {
        return r.what == "200" && r.src == kUnit && r.cseq == cseq;
    });
    ASSERT_NE(answered, all.end());
    EXPECT_NE(answered->media.find("audio"), std::string::npos) << "200 without answer SDP";
    EXPECT_TRUE(solar_e2e::waitUntil(
        [&] {
            return unit->callLog(0).find("Incoming call</td><td>completed") != std::string::npos;
        },
        kReady))
        << unit->callLog(0);
}

TEST_F(Calls, IncomingCancelledBeforeAnswerIsLoggedMissed) {
    ASSERT_NO_FATAL_FAILURE(start());
    onu::testbed::Capture wire(unit->bed(), "missed");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    ASSERT_TRUE(unit->bed().baresip("dial", "sip:1003@" + kProxy).ok());
    ASSERT_TRUE(journal("\"call\":\"vnh_GenCidAndFxsRing\",\"chid\":1,")) << "no ring";
    // Hanging up before an answer makes baresip cancel its INVITE instead of sending a BYE.
    ASSERT_TRUE(unit->bed().baresip("hangup").ok());
    EXPECT_TRUE(journal("\"call\":\"vnh_SetRingFxs\",\"chid\":1,\"ring\":0")) << "ring not stopped";
    EXPECT_TRUE(solar_e2e::waitSip(wire.pcap(), [](const auto& messages) {
        // The 487 answers the INVITE, so its CSeq names INVITE although a CANCEL brought it about;
        // the CANCEL has an answer of its own.
        return answered(messages, kUnit, "487", "INVITE");
    })) << "the cancelled INVITE was not answered 487";
    EXPECT_TRUE(solar_e2e::waitUntil(
        [&] { return unit->callLog(1).find("Incoming call</td><td>missed") != std::string::npos; },
        kReady))
        << unit->callLog(1);
    wire.stop();
    const std::vector<std::string> ladder = rows(wire.ladder());
    // Only the start of the row is compared, since the caller's CSeq number is not known here.
    EXPECT_TRUE(std::any_of(ladder.begin(), ladder.end(), [](const std::string& r) {
        return r.find(kProxy + ">" + kUnit + " CANCEL") == 0;
    })) << ladderText(wire);
    EXPECT_TRUE(std::any_of(ladder.begin(), ladder.end(), [](const std::string& r) {
        return r.find(kUnit + ">" + kProxy + " 487") == 0;
    })) << ladderText(wire);
    EXPECT_NE(unit->callLogStore().find(",missed,"), std::string::npos) << unit->callLogStore();
}

// With the sample settings a call that does not come through the line's proxy is refused
// (603) and rings nothing, whichever number it names; the calls through the proxy above
// ring as before.
TEST_F(Calls, CallsStraightToTheUnitAreRefusedWithTheSampleSettings) {
    ASSERT_NO_FATAL_FAILURE(start());
    onu::testbed::Capture wire(unit->bed(), "direct");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    const std::string scenario = std::string(E2E_SIPP_DIR) + "/caller_refused.xml";
    // One number of each line, so that the refusal is checked on both.
    for (const char* user : {"1001", "1003"}) {
        // SIPp makes a single call to this user, straight to the unit and past the proxy. The
        // scenario decides whether the answer was as expected, and run.ok() reports it.
        const onu::testbed::CommandRun run =
            unit->bed().sipp(2, scenario, {"-s", user, "-m", "1", kUnit + ":5060"});
        EXPECT_TRUE(run.ok()) << user << ": " << run.describe();
    }
    wire.stop();
    const std::vector<SipMessage> messages =
        solar_e2e::withoutRetransmissions(solar_e2e::sipMessages(wire.pcap()));
    // One 603 for each of the two numbers. Repeats are removed first, because the unit sends a
    // final answer again until its ACK arrives.
    EXPECT_EQ(answersOf(messages, "603"), 2) << ladderText(wire);
    // That nothing rang can be checked only over a limited time, here half a second after both
    // calls have ended.
    EXPECT_FALSE(unit->journal().waitFor("\"call\":\"vnh_GenCidAndFxsRing\"", 500ms))
        << "a direct call rang";
}

TEST_F(Calls, RefusalsBusyForwardedOnBusyAndUnknownUser) {
    // Do-not-disturb makes each line busy; line 1 forwards when busy. The callers reach the
    // lines straight, which the sample settings refuse.
    solar_e2e::SolarBedOptions options;
    // Setting fxsport_flag to 0 on both lines lets direct calls past the 603 of the test above, so
    // that the busy, forwarding and unknown-user answers can be reached.
    options.settings = {"line0.dnd_mode=2",      "line1.dnd_mode=2",     "line1.cfb_enable=1",
                        "line1.cfb_number=1004", "line0.fxsport_flag=0", "line1.fxsport_flag=0"};
    ASSERT_NO_FATAL_FAILURE(start(options));
    onu::testbed::Capture wire(unit->bed(), "refusals");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    const std::string scenario = std::string(E2E_SIPP_DIR) + "/caller_refused.xml";
    for (const char* user : {"1001", "1003", "1009"}) {
        const onu::testbed::CommandRun run =
            unit->bed().sipp(2, scenario, {"-s", user, "-m", "1", kUnit + ":5060"});
        EXPECT_TRUE(run.ok()) << user << ": " << run.describe();
    }
    wire.stop();
    const std::vector<SipMessage> messages =
        solar_e2e::withoutRetransmissions(solar_e2e::sipMessages(wire.pcap()));
    EXPECT_EQ(answersOf(messages, "486"), 1) << ladderText(wire);
    EXPECT_EQ(answersOf(messages, "302"), 1);
    EXPECT_EQ(answersOf(messages, "404"), 1);
}

}  // namespace

namespace {

// Calls one after the other on the two lines, each challenged by the proxy: every one
// connects (a challenge answered by the user-agent layer's own retry before the phone
// core's once failed the call while the layer's INVITE went on, unanswered).
TEST_F(Calls, BackToBackCallsOnBothLinesAllConnect) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (int call = 0; call < 16; ++call) {
        // The lines take turns, 0, 1, 0, 1 and so on, which gives eight calls to each.
        const int line = call % 2;
        const std::string chid = "\"chid\":" + std::to_string(line) + ",";
        const onu::testbed::Handset phone = unit->handset(line);
        ASSERT_TRUE(phone.offHook().ok());
        ASSERT_TRUE(phone.dial("1002").ok());
        // A call that does not connect is noted with its number and the loop goes on, so one run
        // shows every call that failed; trouble with the handset or a line that does not stop its
        // media ends the test.
        EXPECT_TRUE(
            journal("\"call\":\"vnh_SetRtpSessionState\"," + chid + "\"sid\":0,\"state\":3"))
            << "call " << call << " on line " << line << " did not connect";
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(phone.onHook().ok());
        // The next call starts only after this line's media has stopped, so no two calls overlap.
        ASSERT_TRUE(
            journal("\"call\":\"vnh_SetRtpSessionState\"," + chid + "\"sid\":0,\"state\":0"));
    }
}

}  // namespace
