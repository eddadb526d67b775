// What happens during a call: call waiting with the flash keys, hold by the far end, the
// switch to fax and back, and transfers (by the far end with REFER, and attended from the
// handset with Replaces).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "onu/testbed/capture.h"
#include "onu/testing/file_text.h"
#include "onu/testing/host_tools.h"
#include "solar_bed.h"

namespace {

using solar_e2e::kReady;
using solar_e2e::SipMessage;
using solar_e2e::SolarBed;
using namespace std::chrono_literals;

const std::string kUnitAddress = "198.51.100.1";
const std::string kProxyAddress = "198.51.100.2";
const std::string kPeer = "198.51.100.3";  // sipp beside baresip

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The requests the unit sent to `dst` with `method`, in order, each once however often it
// went on the wire.
std::vector<SipMessage> sent(const std::vector<SipMessage>& messages, const std::string& dst,
                             const std::string& method) {
    // Requests are not merged by Call-ID here, so a call, its hold and its resume count as three
    // INVITEs of one dialog.
    std::vector<SipMessage> found;
    for (const SipMessage& m : solar_e2e::withoutRetransmissions(messages))
        if (m.src == kUnitAddress && m.dst == dst && m.method == method) found.push_back(m);
    return found;
}

// True once the proxy answered the unit's BYE: the call's last exchange.
bool hungUp(const std::vector<SipMessage>& messages) {
    // A response carries no method of its own, so the CSeq method tells a BYE's 200 from the 200
    // of an INVITE. A call sipp made straight to the unit ends without the proxy and never
    // matches.
    return std::any_of(messages.begin(), messages.end(), [](const SipMessage& m) {
        return m.src == kProxyAddress && m.dst == kUnitAddress && m.status == "200" &&
               m.cseqMethod == "BYE";
    });
}

// The tests look from three sides: the journal shows the tones and media the unit set, sipp's exit
// status shows whether the far end's scenario ran as written, and the capture shows which SIP
// requests went where.
class InCall : public solar_e2e::SolarTest {
  protected:
    // Several callers reach line 0 straight, which the sample settings refuse.
    void SetUp() override {
        solar_e2e::SolarBedOptions options;
        options.settings = {"line0.fxsport_flag=0"};
        startUnit(options, {{"VOICE_RTP", "1"}});
    }
    // sipp calls line 0 (straight, or through the proxy as 1004), the handset answers when
    // it rings, and sipp acknowledges the answer.
    onu::testbed::BedProcess& answeredCall(const std::string& scenario, bool viaProxy = false) {
        // Through the proxy, sipp needs the user and password of 1004 to answer a challenge;
        // straight to the unit it needs only the called user.
        const std::vector<std::string> args =
            viaProxy ? std::vector<std::string>{"-s",  "1001",     "-au",        "1004",
                                                "-ap", "pass1004", kProxyAddress}
                     : std::vector<std::string>{"-s", "1001", kUnitAddress + ":5060"};
        // The scenario's name also names the run, so the caller passes that same name to
        // sippErrors. These steps use EXPECT because ASSERT cannot be used in a function that
        // returns a value; after a failure the test goes on.
        onu::testbed::BedProcess& sipp = unit->startSipp(2, scenario, args, scenario);
        EXPECT_TRUE(journal("\"call\":\"vnh_GenCidAndFxsRing\",\"chid\":0,")) << "no ring";
        EXPECT_TRUE(unit->handset(0).offHook().ok());
        EXPECT_TRUE(journal("\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":0,\"state\":3"))
            << "not answered";
        // The media state shows only the unit's side of the answer. The ACK completes the INVITE
        // exchange, so a hold, fax switch or transfer that follows does not fall inside it.
        EXPECT_TRUE(solar_e2e::waitUntil([&] { return sippSent(scenario, "ACK"); }, kReady))
            << "sipp did not acknowledge the answer";
        return sipp;
    }
    std::string sippErrors(const std::string& name) {
        return onu::testing::readFile(unit->root() / ("sipp-" + name + ".err"));
    }
    // True once sipp `name` has sent a request `method` (its message trace says so).
    bool sippSent(const std::string& name, const std::string& method) {
        // In the trace a header line such as "UDP message sent" and a blank line come before each
        // message, so a request's first line is found as two newlines, the method and a space.
        const std::string trace = onu::testing::readFile(unit->root() / ("sipp-" + name + ".msg"));
        for (std::size_t at = 0; (at = trace.find("\n\n" + method + " ", at)) != std::string::npos;
             ++at) {
            // The nearest header before the match gives the direction: its first 12 characters are
            // "message sent" for sipp's own requests, while a received request of the same method
            // is passed over and the search goes on one character later.
            const std::size_t header = trace.rfind("message ", at);
            if (header != std::string::npos && trace.compare(header, 12, "message sent") == 0)
                return true;
        }
        return false;
    }
};

TEST_F(InCall, CallWaitingSwitchesBetweenTheCallsWithFlashAndTwo) {
    // The capture starts before the first digit, so that the INVITE opening the call to baresip is
    // counted with the later ones.
    onu::testbed::Capture wire(unit->bed(), "waiting");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    const onu::testbed::Handset phone = unit->handset(0);
    ASSERT_TRUE(phone.offHook().ok());
    ASSERT_TRUE(phone.dial("1002").ok());
    ASSERT_TRUE(journal("\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":0,\"state\":3"))
        << "the call to baresip did not connect";
    onu::testbed::BedProcess& sipp =
        unit->startSipp(2, "caller_waiting", {"-s", "1001", kUnitAddress + ":5060"}, "waiting");
    ASSERT_TRUE(journal("\"call\":\"vnh_SetPlayTone\",\"chid\":0,\"sid\":0,\"tone\":27,\"play\":1"))
        << "no call-waiting tone";
    // Flash, 2: baresip held, the waiting call answered.
    ASSERT_TRUE(phone.flash().ok());
    // The flash and the key are two separate inputs, and no journal entry is awaited between them;
    // the pause gives the unit time to take the flash before the digit comes.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(phone.dial("2").ok());
    ASSERT_TRUE(journal("\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":1,\"state\":3"))
        << "the waiting call did not connect";
    std::this_thread::sleep_for(1s);
    // And back: the waiting call held, baresip resumed.
    ASSERT_TRUE(phone.flash().ok());
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(phone.dial("2").ok());
    // sipp must finish while the handset is still off hook, since hanging up earlier would cut
    // into the hold its scenario goes through.
    const std::optional<int> status = sipp.wait(kReady);
    EXPECT_EQ(status, std::optional<int>(0)) << sippErrors("waiting");
    ASSERT_TRUE(phone.onHook().ok());
    // This reads the capture while it is still being written, so it has to come before the stop.
    EXPECT_TRUE(solar_e2e::waitSip(wire.pcap(), hungUp)) << "the call to baresip did not end";
    wire.stop();
    const std::vector<SipMessage> messages = solar_e2e::sipMessages(wire.pcap());
    const std::vector<SipMessage> toBaresip = sent(messages, kProxyAddress, "INVITE");
    // At least three, not exactly: an INVITE that the proxy challenges is sent again with
    // credentials and may count as one more.
    ASSERT_GE(toBaresip.size(), 3u) << "call, hold, resume";
    EXPECT_TRUE(std::any_of(toBaresip.begin(), toBaresip.end(),
                            [](const SipMessage& m) { return has(m.sdpAttributes, "sendonly"); }));
    // The last INVITE to the proxy has to be the resume. A unit that held baresip and never took
    // it back would end on "sendonly" here.
    EXPECT_TRUE(has(toBaresip.back().sdpAttributes, "sendrecv")) << toBaresip.back().sdpAttributes;
    const std::vector<SipMessage> toSipp = sent(messages, kPeer, "INVITE");
    // sipp opened this call, so its first INVITE went towards the unit. The only one in the other
    // direction is the hold, which makes the count exact.
    ASSERT_EQ(toSipp.size(), 1u);
    EXPECT_TRUE(has(toSipp[0].sdpAttributes, "sendonly"));
}

TEST_F(InCall, HoldByTheFarEndStopsAndRestartsTheMedia) {
    onu::testbed::BedProcess& sipp = answeredCall("caller_remote_hold");
    // The order matters: state 3 was seen when the call was answered, then 0 must come for the
    // hold and 3 again for the resume.
    EXPECT_TRUE(journal("\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":0,\"state\":0"))
        << "RTP not stopped on hold";
    EXPECT_TRUE(journal("\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":0,\"state\":3"))
        << "RTP not restarted on resume";
    EXPECT_EQ(sipp.wait(kReady), std::optional<int>(0)) << sippErrors("caller_remote_hold");
    EXPECT_TRUE(unit->handset(0).onHook().ok());
}

TEST_F(InCall, FaxSwitchesToT38AndBackToVoiceWhenItEnds) {
    onu::testbed::BedProcess& sipp = answeredCall("caller_fax_t38", true);
    ASSERT_TRUE(unit->voice({"fax", "0", "1"}));
    ASSERT_TRUE(journal("\"call\":\"vnh_SetT38UdpConfig\"")) << "no T.38 media";
    // The T.38 session is left up for a second before the fax is ended, so that the switch back
    // starts from a settled session.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(unit->voice({"faxend", "0"}));
    // The return to voice has no journal check of its own; it is judged by sipp completing its
    // scenario.
    EXPECT_EQ(sipp.wait(kReady), std::optional<int>(0)) << sippErrors("caller_fax_t38");
    EXPECT_TRUE(unit->handset(0).onHook().ok());
}

TEST_F(InCall, FaxRefusedOverT38FallsBackToAudio) {
    onu::testbed::BedProcess& sipp = answeredCall("caller_fax_refused", true);
    ASSERT_TRUE(unit->voice({"fax", "0", "1"}));
    // The journal is not asked about the fallback either, so the exit status alone decides this
    // test, with sipp's errors printed if it differs from 0.
    EXPECT_EQ(sipp.wait(kReady), std::optional<int>(0)) << sippErrors("caller_fax_refused");
    EXPECT_TRUE(unit->handset(0).onHook().ok());
}

TEST_F(InCall, BlindTransferByTheFarEndCallsTheTarget) {
    onu::testbed::Capture wire(unit->bed(), "refer");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    // sipp calls straight and not through the proxy, so an INVITE from the unit to the proxy can
    // only come from the REFER.
    onu::testbed::BedProcess& sipp = answeredCall("caller_refer");
    EXPECT_EQ(sipp.wait(kReady), std::optional<int>(0)) << sippErrors("caller_refer");
    // The unit now talks with baresip.
    EXPECT_TRUE(journal("\"call\":\"vnh_SetRtpConfig\".*\"remIp\":\"198.51.100.3\""));
    ASSERT_TRUE(unit->handset(0).onHook().ok());
    EXPECT_TRUE(solar_e2e::waitSip(wire.pcap(), hungUp)) << "the call to baresip did not end";
    wire.stop();
    const std::vector<SipMessage> messages = solar_e2e::sipMessages(wire.pcap());
    const std::vector<SipMessage> invites = sent(messages, kProxyAddress, "INVITE");
    ASSERT_FALSE(invites.empty());
    EXPECT_EQ(invites.front().requestUser, "1002");
    // The NOTIFYs go back to the party that sent the REFER: one reports that the transfer is under
    // way, and a later one how it ended.
    EXPECT_GE(sent(messages, kPeer, "NOTIFY").size(), 2u);
}

TEST_F(InCall, AttendedTransferFromTheHandsetSendsReplaces) {
    // sipp answers as 1004 behind the proxy.
    const onu::testbed::CommandRun registered = unit->bed().sipp(
        2, "register", {"-s", "1004", "-au", "1004", "-ap", "pass1004", "-m", "1", kProxyAddress});
    // The proxy can route 1004 only once this registration is accepted, so it runs to its end
    // before the callee starts and the handset dials.
    ASSERT_TRUE(registered.ok()) << registered.describe();
    onu::testbed::BedProcess& sipp = unit->startSipp(2, "callee_transferred", {}, "transferred");
    onu::testbed::Capture wire(unit->bed(), "attended");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    const onu::testbed::Handset phone = unit->handset(0);
    ASSERT_TRUE(phone.offHook().ok());
    ASSERT_TRUE(phone.dial("1004").ok());
    ASSERT_TRUE(journal("\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":0,\"state\":3"))
        << "the first call did not connect";
    // Flash: the first call held, a second dial tone; the consultation call to baresip.
    ASSERT_TRUE(phone.flash().ok());
    // The tone is accepted on either session, because what counts is that the unit is ready for
    // digits; the consultation call itself must then run on session 1.
    ASSERT_TRUE(
        journal("\"call\":\"vnh_SetPlayTone\",\"chid\":0,\"sid\":[01],\"tone\":12,\"play\":1"))
        << "no second dial tone";
    ASSERT_TRUE(phone.dial("1002").ok());
    ASSERT_TRUE(journal("\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":1,\"state\":3"))
        << "the consultation call did not connect";
    // Flash, 4: transfer the first party to the second.
    ASSERT_TRUE(phone.flash().ok());
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(phone.dial("4").ok());
    EXPECT_EQ(sipp.wait(kReady), std::optional<int>(0)) << sippErrors("transferred");
    ASSERT_TRUE(phone.onHook().ok());
    wire.stop();
    const std::vector<SipMessage> refers =
        sent(solar_e2e::sipMessages(wire.pcap()), kProxyAddress, "REFER");
    ASSERT_EQ(refers.size(), 1u);
    // Replaces is what makes the transfer attended: it names the consultation call's dialog, so
    // the first party's new call takes that dialog's place instead of ringing the second party
    // afresh.
    EXPECT_TRUE(has(refers[0].referTo, "Replaces")) << refers[0].referTo;
}

}  // namespace
