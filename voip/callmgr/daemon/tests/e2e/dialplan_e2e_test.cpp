// The dial plan on the handset: a four-digit extension goes out at its fourth digit, a
// feature code acts without a request, a feature code in front of a number leaves the
// number to be called, and the internal code rings the other line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "onu/testbed/capture.h"
#include "onu/testing/host_tools.h"
#include "solar_bed.h"

namespace {

using solar_e2e::kReady;
using solar_e2e::SipMessage;
using solar_e2e::SolarBed;
using namespace std::chrono_literals;

double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The INVITEs the unit sent, first of each call (the challenged retry is not counted).
std::vector<SipMessage> invites(const std::vector<SipMessage>& messages) {
    std::vector<SipMessage> found;
    for (const SipMessage& m : messages) {
        if (m.method != "INVITE" || m.src != "198.51.100.1") continue;
        if (std::none_of(found.begin(), found.end(),
                         [&](const auto& f) { return f.callId == m.callId; }))
            found.push_back(m);
    }
    return found;
}

class DialPlan : public solar_e2e::SolarTest {
  protected:
    // The sample map, and "*xx#" in front: a feature code the unit acts on must still not
    // go out as a number the map accepts (at the latest when the inter-digit timer, 2 s
    // here, ends the wait for a longer match).
    void SetUp() override {
        solar_e2e::SolarBedOptions options;
        options.settings = {interDigitTimer(),
                            "line0.digitmap=*xx#|[1-4]xxx|0[1-9]x.#|00x.#|*xx#x.#|*xx*x.#|**x*"};
        startUnit(options);
    }
    virtual std::string interDigitTimer() const { return "dial_timer=0x0002"; }
    // Off hook on line 0 and the keys.
    void dial(const std::string& keys) {
        const onu::testbed::Handset phone = unit->handset(0);
        ASSERT_TRUE(phone.offHook().ok());
        ASSERT_TRUE(unit->journal().waitFor("\"tone\":12,\"play\":1", kReady)) << "no dial tone";
        ASSERT_TRUE(phone.dial(keys).ok());
    }
    // The same, and on hook after `talk`.
    void dial(const std::string& keys, std::chrono::milliseconds talk) {
        ASSERT_NO_FATAL_FAILURE(dial(keys));
        std::this_thread::sleep_for(talk);
        ASSERT_TRUE(unit->handset(0).onHook().ok());
        std::this_thread::sleep_for(500ms);
    }
};

// With the longest inter-digit timer (15 s): the handset hangs up 6 s after its last key, so
// an INVITE on the wire at all went out at the fourth digit, not when the timer ran out.
class DialPlanWithLongTimer : public DialPlan {
  protected:
    std::string interDigitTimer() const override { return "dial_timer=0x000f"; }
};

TEST_F(DialPlanWithLongTimer, FourDigitsGoOutAtTheFourthDigit) {
    onu::testbed::Capture wire(unit->bed(), "four");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    const double dialled = now();
    dial("1002", 6s);
    wire.stop();
    const std::vector<SipMessage> sent = invites(solar_e2e::sipMessages(wire.pcap()));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].requestUser, "1002");
    EXPECT_LT(std::stod(sent[0].time) - dialled, 15.0);
}

TEST_F(DialPlan, FeatureCodeSendsNothingAndPrefixedNumberIsCalled) {
    {
        onu::testbed::Capture wire(unit->bed(), "feature");
        ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
        dial("*43#", 3s);
        EXPECT_TRUE(unit->journal().waitFor("\"chid\":0,\"sid\":0,\"tone\":0,\"play\":1", kReady))
            << "no confirmation tone";
        wire.stop();
        for (const SipMessage& m : invites(solar_e2e::sipMessages(wire.pcap())))
            ADD_FAILURE() << "*43# sent an INVITE to " << m.requestUser;
    }
    onu::testbed::Capture wire(unit->bed(), "prefixed");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    // The '#' ends dialling: the call goes out without waiting for the timer.
    ASSERT_NO_FATAL_FAILURE(dial("*31#0123#"));
    EXPECT_TRUE(solar_e2e::waitSip(wire.pcap(), [](const std::vector<SipMessage>& messages) {
        return !invites(messages).empty();
    })) << "no INVITE";
    ASSERT_TRUE(unit->handset(0).onHook().ok());
    wire.stop();
    const std::vector<SipMessage> sent = invites(solar_e2e::sipMessages(wire.pcap()));
    ASSERT_EQ(sent.size(), 1u);
    // The caller-ID display code stays in front of the number (it is the network's).
    const std::string& user = sent[0].requestUser;
    EXPECT_EQ(user.substr(user.size() - 4), "0123") << user;
    EXPECT_EQ(user.find("0123#"), std::string::npos) << user;
}

TEST_F(DialPlan, InternalCodeRingsTheOtherLine) {
    onu::testbed::Capture wire(unit->bed(), "internal");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    const onu::testbed::Handset phone = unit->handset(0);
    ASSERT_TRUE(phone.offHook().ok());
    ASSERT_TRUE(phone.dial("**2*").ok());
    EXPECT_TRUE(unit->journal().waitFor("\"call\":\"vnh_GenCidAndFxsRing\",\"chid\":1,", kReady))
        << "line 1 does not ring";
    ASSERT_TRUE(phone.onHook().ok());
    std::this_thread::sleep_for(500ms);
    wire.stop();
    // Nothing went to the registrar for it.
    for (const SipMessage& m : invites(solar_e2e::sipMessages(wire.pcap())))
        EXPECT_NE(m.dst, "198.51.100.2") << m.requestUser;
}

}  // namespace
