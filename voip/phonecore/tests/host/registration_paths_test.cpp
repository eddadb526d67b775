// What the line does with each answer of its registrar, against sipp on loopback: refused
// after a challenge, silence, a longer period asked for, success; failover to the backup
// registrar and back; the OPTIONS keep-alive; the port in the Contact; challenged
// refreshes of an account whose auth_id differs from its user.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "callmgr/timer_table.h"
#include "onu/testbed/capture.h"
#include "onu/testbed/host_command.h"
#include "onu/testing/file_text.h"
#include "onu/testing/host_tools.h"
#include "phonecore/credentials.h"
#include "phonecore/proxies.h"
#include "phonecore/registration_outcome.h"
#include "phonecore_testing/free_port.h"
#include "phonecore_testing/sip_peers.h"
#include "phonecore_testing/whole_line.h"
#include "sipua/sua_events.h"

namespace {

using namespace std::chrono_literals;
using onu::testbed::Capture;
using phonecore::testing::SippPeer;
using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

std::vector<std::string> block(int proxy, const std::string& address, int port,
                               std::vector<std::string> more = {}) {
    const std::string p = "line0.proxy" + std::to_string(proxy) + ".";
    std::vector<std::string> settings{
        p + "enable=1",       p + "host=" + address, p + "port=" + std::to_string(port),
        p + "user=1001",      p + "auth_id=1001",    p + "password=s3cret",
        p + "reg_expires=600"};
    for (std::string& setting : more) settings.push_back(p + setting);
    return settings;
}

WholeLineOptions options(std::vector<std::string> settings) {
    WholeLineOptions o;
    o.settings = std::move(settings);
    return o;
}

// Call it before registerLines, or the first REGISTER may be missed. The start is checked with
// EXPECT because ASSERT cannot be used in a function that returns a value; a failed capture is
// reported and the test goes on.
Capture capture(const WholeLine& line, const std::string& name, const std::string& filter) {
    Capture wire = Capture::onHost(line.root(), "lo", name, filter);
    EXPECT_TRUE(wire.started().ok()) << wire.started().describe();
    return wire;
}

// One line per matching message of the capture: the fields, tab-separated. A message sent
// again (the same fields and the same Via branch) gives one line.
std::vector<std::string> fields(const WholeLine& line, const Capture& wire,
                                const std::string& filter, std::vector<std::string> names) {
    std::vector<std::string> argv{"tshark", "-r",    wire.pcap().string(), "-Y", filter,
                                  "-T",     "fields"};
    for (const std::string& name : names) argv.insert(argv.end(), {"-e", name});
    // The branch goes last so that it can be cut off again below. A message sent again keeps its
    // branch, while a new transaction with equal fields has another one and stays a row of its
    // own.
    argv.insert(argv.end(), {"-e", "sip.Via.branch"});
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& row :
         onu::testing::linesOf(onu::testbed::runHostCommand(argv, {}, line.root()).out)) {
        // Duplicates are judged on the whole row, and then the branch is removed from the last tab
        // on. Columns "id1", "600", "branch1" come out as "id1", "600".
        if (seen.insert(row).second) out.push_back(row.substr(0, row.rfind('\t')));
    }
    return out;
}

// The transactions of the ladder with that method or status (a message sent again counts
// once).
int count(const std::vector<onu::testbed::LadderRow>& ladder, const std::string& what) {
    int n = 0;
    for (const auto& row : onu::testbed::onePerTransaction(ladder)) n += row.what == what ? 1 : 0;
    return n;
}

// Tells whether some timer is pending, not which one; the expiry time itself is dropped.
bool timerRunning() {
    timeval expiry{};
    return qlx_timerNextExpiry(&expiry) == 0;
}

// Expands to two separate statements, the last one without its semicolon. Use it as a statement of
// its own at the top of a test body, never as the body of an unbraced if.
#define NEED_TOOLS()                                          \
    ONU_NEED(onu::testing::missingTools({"sipp", "tshark"})); \
    ONU_NEED(onu::testing::missingRoot())

// The challenge and the final refusal each count as a failure event, so the test waits for two.
// The log shows the matching steps, first from 1 to 5 and then from 5 to 4.
TEST(RegistrationOutcome, RefusedAfterAChallengeRaisesTheAuthenticationAlarm) {
    NEED_TOOLS();
    SippPeer registrar("register_refused.xml", "127.0.1.21");
    WholeLine line(options(block(0, registrar.address(), registrar.port())));
    line.registerLines();
    ASSERT_TRUE(line.pumpUntil([&] { return line.eventCount(SUA_REGISTRATION_FAILURE) == 2; }));
    EXPECT_EQ(registrar.finish(), 0);
    EXPECT_EQ(line.statusFile(), "3000");
    EXPECT_THAT(line.logText(), HasSubstr("SET REG status from 1 to 5(0:0)"));
    EXPECT_THAT(line.logText(), HasSubstr("SET REG status from 5 to 4(0:0)"));
    // ElementsAre also fixes the number of requests: one alarm is raised, and the challenge on the
    // way raises none.
    EXPECT_THAT(line.omciJournal(),
                ElementsAre(HasSubstr("\"state\":1,\"alarm\":0,\"class\":153,\"chid\":0")));
    const tessivo_proxy_config* cfg = line.line(0).main_proxy;
    EXPECT_EQ(cfg->registered, 0);
    // No REGISTER is under way any more; the next attempt depends on the pending timer checked
    // below.
    EXPECT_EQ(cfg->reg_sendregister, 0);
    EXPECT_TRUE(timerRunning()) << "the retry waits";
    EXPECT_THAT(line.lineShare(0), HasSubstr("1 voice_server_status 7"));
}

TEST(RegistrationOutcome, SilenceRaisesTheTimeoutAlarmAndRetriesLater) {
    NEED_TOOLS();
    // No peer is started on this port, so the REGISTER stays unanswered.
    const int nobody = phonecore::testing::freeUdpPort("127.0.1.22");
    WholeLine line(options(block(0, "127.0.1.22", nobody, {"reg_retry_interval=120"})));
    line.registerLines();
    // Lets the REGISTER go out before the clock is moved; otherwise the jump could pass before the
    // transaction has started.
    line.pumpFor(100ms);
    // Just past the 32 s (64 times the default T1 of 500 ms) after which SIP gives up a request
    // other than INVITE.
    line.advance(33s);
    ASSERT_TRUE(line.pumpUntil([&] { return line.eventCount(SUA_REGISTRATION_FAILURE) == 1; }));
    EXPECT_EQ(line.statusFile(), "3000");
    EXPECT_THAT(line.omciJournal(), ElementsAre(HasSubstr("\"state\":1,\"alarm\":1,")));
    EXPECT_THAT(line.lineShare(0), HasSubstr("1 voice_server_status 6"));
    EXPECT_THAT(line.logText(), HasSubstr("Register no response timeout , proxy index 0"));
    // The retry comes after reg_retry_interval seconds with a new registration (not long
    // before: the retry timer also counts the real time the test took since the failure).
    const int firstRid = line.line(0).main_proxy->rid;
    // 100 s stays short of the configured 120 s, so the registration id must not change yet. The
    // 21 s that follow make 121 s, and the retry then shows up as a new id.
    line.advance(100s);
    EXPECT_EQ(line.line(0).main_proxy->rid, firstRid);
    line.advance(21s);
    EXPECT_NE(line.line(0).main_proxy->rid, firstRid);
    EXPECT_EQ(line.line(0).main_proxy->reg_sendregister, 1);
    EXPECT_EQ(line.statusFile(), "2000");
}

TEST(RegistrationOutcome, IntervalTooBriefRaisesThePeriod) {
    NEED_TOOLS();
    SippPeer registrar("register_interval.xml", "127.0.1.23");
    WholeLine line(options(block(0, registrar.address(), registrar.port())));
    line.registerLines();
    ASSERT_TRUE(line.pumpUntil([&] { return line.eventCount(SUA_REGISTRATION_FAILURE) == 1; }));
    // Shown as challenged on the way (the REGISTER with the longer period may already have
    // succeeded within the same pass).
    EXPECT_THAT(line.logText(), HasSubstr("SET REG status from 1 to 5(0:0)"));
    // The block asked for 600 s. The longer period is written back into the proxy's configuration,
    // and the next REGISTER is accepted with it.
    EXPECT_EQ(line.line(0).main_proxy->reg_expires, 3600);
    ASSERT_TRUE(line.pumpUntil([&] { return line.statusFile() == "1000"; }));
    EXPECT_EQ(registrar.finish(), 0);
}

TEST(RegistrationOutcome, SuccessClearsTheDeclaredAlarms) {
    NEED_TOOLS();
    SippPeer registrar("registrar_loop.xml", "127.0.1.24");
    WholeLine line(options(block(0, registrar.address(), registrar.port())));
    // Declares the timeout alarm by hand, so that the successful registration has something to
    // clear.
    regfail_alarm_omci(REG_ALARM_TIMEOUT, 0);
    line.registerLines();
    ASSERT_TRUE(line.pumpUntil([&] { return line.statusFile() == "1000"; }));
    // Exactly two requests: the alarm raised above and its clearing. The authentication alarm was
    // not declared, so no clearing is sent for it.
    EXPECT_THAT(line.omciJournal(), ElementsAre(HasSubstr("\"state\":1,\"alarm\":1,"),
                                                HasSubstr("\"state\":0,\"alarm\":1,")));
    EXPECT_THAT(line.voiceCalls("vnh_SipRegister").back(), HasSubstr("\"registered\":1"));
}

TEST(Failover, BackupTakesOverAndIsUnregisteredWhenTheMainReturns) {
    NEED_TOOLS();
    // The port is reserved by number alone: it stays silent for the first half of the test, and
    // the main registrar is started on it later.
    const int mainPort = phonecore::testing::freeUdpPort("127.0.1.25");
    SippPeer backup("registrar_loop.xml", "127.0.1.26", 100);
    // The main block gets a keep-alive interval of 100 s, the backup block one of 20 s, so the
    // repeat seen after 21 s shows which block's interval is in use.
    std::vector<std::string> settings = block(0, "127.0.1.25", mainPort, {"options_interval=100"});
    for (const std::string& s : block(1, backup.address(), backup.port(),
                                      {"enable=9", "options_interval=20", "options_first=1"}))
        settings.push_back(s);
    settings.push_back("rfc_flags=0x20");
    WholeLine line(options(settings));
    auto wire = capture(line, "failover",
                        "udp and (port " + std::to_string(mainPort) + " or port " +
                            std::to_string(backup.port()) + ")");
    line.registerLines();
    line.pumpFor(100ms);
    // The main registrar stays silent: the backup registers at once.
    line.advance(33s);
    // The first digit is the 3 that a failed main registration also gives in "3000", and the
    // second now shows the backup as registered. Once the main registrar is back, the text returns
    // to "1000".
    ASSERT_TRUE(line.pumpUntil([&] { return line.statusFile() == "3100"; }));
    TessivoCore& lc = line.line(0);
    EXPECT_EQ(lc.default_proxy, lc.backup_proxy);
    // Its keep-alive is answered (404) and comes again after the backup block's interval.
    ASSERT_TRUE(line.pumpUntil([&] { return lc.ping_answered == 1; }));
    // One second past the backup's interval of 20 s, so that the next keep-alive is due.
    line.advance(21s);
    ASSERT_TRUE(line.pumpUntil([&] { return lc.ping_answered == 1 && lc.ping_tid > 0; }));

    // The main registrar is back; after 60 s it is tried again and the backup is let go.
    SippPeer mainRegistrar("registrar_loop.xml", "127.0.1.25", 100,
                           {"-p", std::to_string(mainPort)});
    // Taken before the clock moves, so that the wait below counts new successes and not the
    // backup's first one.
    const int successes = line.eventCount(SUA_REGISTRATION_SUCCESS);
    // With the 21 s above this makes 61 s, just past the 60 s after which the main registrar is
    // tried again.
    line.advance(40s);
    ASSERT_TRUE(line.pumpUntil([&] { return line.statusFile() == "1000"; }));
    // The main registrar's 200 and the backup's to the REGISTER that lets it go.
    ASSERT_TRUE(
        line.pumpUntil([&] { return line.eventCount(SUA_REGISTRATION_SUCCESS) >= successes + 2; }));
    wire.stop();
    EXPECT_EQ(lc.main_proxy->registered, 1);
    EXPECT_EQ(lc.backup_proxy->registered, 0);
    EXPECT_EQ(lc.default_proxy, lc.main_proxy);
    // One binding per registrar at any time: the backup's REGISTERs share one Call-ID and
    // its last one has period 0.
    const auto toBackup = fields(
        line, wire, "sip.Method == \"REGISTER\" && udp.dstport == " + std::to_string(backup.port()),
        {"sip.Call-ID", "sip.Expires"});
    // One REGISTER that registers and one that lets the binding go; a third would mean that the
    // backup was registered again in between.
    ASSERT_EQ(toBackup.size(), 2u) << onu::testbed::ladderText(wire.ladder());
    // Compares the text up to the first tab, which is the Call-ID column.
    EXPECT_EQ(toBackup[0].substr(0, toBackup[0].find('\t')),
              toBackup[1].substr(0, toBackup[1].find('\t')));
    EXPECT_THAT(toBackup[1], testing::EndsWith("\t0"));
    // A lower bound, because the number of keep-alives also depends on how the two registrars'
    // timers fall.
    EXPECT_GE(count(wire.ladder(), "OPTIONS"), 2);
}

TEST(KeepAlive, OptionsCarryTheHeadersInOrderAndA4xxCountsAsAnswer) {
    NEED_TOOLS();
    SippPeer registrar("registrar_loop.xml", "127.0.1.27", 100);
    WholeLine line(options(block(0, registrar.address(), registrar.port(),
                                 {"enable=9", "options_interval=30", "options_first=2"})));
    auto wire = capture(line, "ping", "udp port " + std::to_string(registrar.port()));
    line.registerLines();
    TessivoCore& lc = line.line(0);
    ASSERT_TRUE(line.pumpUntil([&] { return lc.ping_answered == 1; }));
    // Re-armed for the block's interval, not the first delay: nothing at 8 s, one at 30 s.
    line.advance(9s);
    EXPECT_EQ(lc.ping_answered, 1);
    // 9 s and 22 s make 31 s, one second past the block's interval of 30 s.
    line.advance(22s);
    ASSERT_TRUE(line.pumpUntil([&] { return lc.ping_answered == 1; }));
    // Registering again refreshes the one registration.
    const int rid = lc.main_proxy->rid;
    // Starts the registration by a direct call instead of waiting for the refresh timer. The
    // success count must reach 2 while the registration id stays as it was.
    qlx_tessivo_register_all_proxies(&lc);
    ASSERT_TRUE(line.pumpUntil([&] { return line.eventCount(SUA_REGISTRATION_SUCCESS) == 2; }));
    EXPECT_EQ(lc.main_proxy->rid, rid);
    // The keep-alive that follows the REGISTER is answered.
    ASSERT_TRUE(line.pumpUntil([&] { return lc.ping_answered == 1; }));
    wire.stop();
    // Two keep-alives, and the one that follows every successful REGISTER.
    const auto ladder = wire.ladder();
    EXPECT_EQ(count(ladder, "OPTIONS"), 3) << onu::testbed::ladderText(ladder);
    // The registrar answers every OPTIONS with 404, and ping_answered was still 1 each time: any
    // answer proves that the peer is alive, even an error status.
    EXPECT_EQ(count(ladder, "404"), 3);
    const auto callIds = fields(line, wire, "sip.Method == \"REGISTER\"", {"sip.Call-ID"});
    ASSERT_EQ(callIds.size(), 2u);
    // An equal Call-ID shows on the wire what the unchanged id showed inside: the second REGISTER
    // refreshes the first.
    EXPECT_EQ(callIds[0], callIds[1]);
    const auto headers = fields(line, wire, "sip.Method == \"OPTIONS\"", {"sip.msg_hdr"});
    ASSERT_FALSE(headers.empty());
    const std::string& h = headers[0];
    // The positions are offsets into the text of the first OPTIONS, so comparing them checks the
    // order of the headers and not just their presence.
    const std::size_t expires = h.find("Session-Expires: 200");
    const std::size_t supported = h.find("Supported: eventlist, replaces, tdialog, 100rel");
    const std::size_t events =
        h.find("Allow-Events: dialog, message-summary, refer, reg, ua-profile");
    ASSERT_NE(expires, std::string::npos) << h;
    ASSERT_NE(supported, std::string::npos) << h;
    ASSERT_NE(events, std::string::npos) << h;
    EXPECT_LT(expires, supported);
    EXPECT_LT(supported, events);
    EXPECT_THAT(h, HasSubstr("INVITE, ACK, OPTIONS, BYE, CANCEL, UPDATE, INFO, SUBSCRIBE, NOTIFY, "
                             "MESSAGE, PRACK, REFER"));
}

TEST(Subscriptions, OneRegEventSubscriptionFollowsTheFirstRegistration) {
    NEED_TOOLS();
    // Mode 0 subscribes after the first registration and mode 3 sends no SUBSCRIBE. Each round has
    // its own registrar and line, so nothing carries over between them.
    for (const int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        SippPeer registrar("registrar_loop.xml", "127.0.1.30", 100);
        std::vector<std::string> settings =
            block(0, registrar.address(), registrar.port(), {"enable=5"});
        // These two keys carry no proxy prefix, unlike the ones that go through block().
        settings.insert(settings.end(),
                        {"subscribe_event=" + std::to_string(mode), "subscribe_expires=900"});
        WholeLine line(options(settings));
        auto wire = capture(line, "subscribe", "udp port " + std::to_string(registrar.port()));
        line.registerLines();
        TessivoCore& lc = line.line(0);
        ASSERT_TRUE(line.pumpUntil([&] { return line.eventCount(SUA_REGISTRATION_SUCCESS) == 1; }));
        // Set in both modes, so in mode 3 the flag does not mean that a SUBSCRIBE was sent.
        EXPECT_EQ(lc.initial_subscribe_done, 1);
        // A second successful registration subscribes no more.
        qlx_tessivo_register_all_proxies(&lc);
        ASSERT_TRUE(line.pumpUntil([&] { return line.eventCount(SUA_REGISTRATION_SUCCESS) == 2; }));
        // Gives an unwanted SUBSCRIBE time to reach the capture; without the wait, its absence
        // would prove little.
        line.pumpFor(200ms);
        wire.stop();
        const auto subscribes = fields(line, wire, "sip.Method == \"SUBSCRIBE\"", {"sip.msg_hdr"});
        if (mode == 3) {
            EXPECT_TRUE(subscribes.empty());
            continue;
        }
        ASSERT_EQ(subscribes.size(), 1u);
        // A positive id shows that the line kept hold of the subscription it sent.
        EXPECT_GT(lc.reg_sid, 0);
        for (const char* header : {"Event: reg", "Expires: 900", "Accept: application/reginfo+xml",
                                   "P-Preferred-Identity: sip:1001@127.0.1.30:",
                                   "Allow-Events: dialog, message-summary, refer, reg, ua-profile"})
            EXPECT_THAT(subscribes[0], HasSubstr(header));
    }
}

TEST(Contact, SocketAndContactUseTheConfiguredSipPort) {
    NEED_TOOLS();
    SippPeer registrar("registrar_loop.xml", "127.0.1.28", 100);
    // sip_port is the fixture's listening port (a free one, never 5060 here).
    WholeLine line(options(block(0, registrar.address(), registrar.port())));
    const std::string port = std::to_string(line.sipPort());
    // On 5060 the checks below would also pass for code that ignored the setting and used the SIP
    // default port.
    ASSERT_NE(port, "5060");
    auto wire = capture(line, "contact", "udp port " + std::to_string(registrar.port()));
    line.registerLines();
    ASSERT_TRUE(line.pumpUntil([&] { return line.statusFile() == "1000"; }));
    wire.stop();
    const auto rows =
        fields(line, wire, "sip.Method == \"REGISTER\"", {"udp.srcport", "sip.Contact"});
    ASSERT_EQ(rows.size(), 1u);
    // The source port is the first column, so the socket is checked here and the Contact in the
    // next line. Both must carry the same port, or requests sent to the Contact would miss the
    // socket.
    EXPECT_THAT(rows[0], testing::StartsWith(port + "\t"));
    EXPECT_THAT(rows[0], HasSubstr("<sip:1001@127.0.0.1:" + port + ";"));
}

// A registrar that challenges every REGISTER of the Call-ID and accepts the answer when
// it carries the user id a1001, granting 60 s; sipp checks the credentials.
std::string challengingRegistrar(const std::string& folder) {
    const std::string path = folder + "/challenging.xml";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the path is returned. In the scenario, a valid answer jumps past the 403 to "authorized",
    // and both outcomes go back to "next": one sipp call serves all the refreshes of a Call-ID.
    std::ofstream(path) << R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="challenge every refresh">
  <label id="next"/>
  <recv request="REGISTER"/>
  <send>
    <![CDATA[

      SIP/2.0 401 Unauthorized
      [last_Via:]
      [last_From:]
      [last_To:];tag=[pid]SIPpTag01[call_number]
      [last_Call-ID:]
      [last_CSeq:]
      WWW-Authenticate: Digest realm="line.test", nonce="77aa01[call_number]", algorithm=MD5
      Content-Length: 0

    ]]>
  </send>
  <recv request="REGISTER" check_it="true">
    <action>
      <verifyauth assign_to="authvalid" username="a1001" password="s3cret"/>
    </action>
  </recv>
  <nop hide="true" test="authvalid" next="authorized"/>
  <send next="next">
    <![CDATA[

      SIP/2.0 403 Forbidden
      [last_Via:]
      [last_From:]
      [last_To:];tag=[pid]SIPpTag01[call_number]
      [last_Call-ID:]
      [last_CSeq:]
      Content-Length: 0

    ]]>
  </send>
  <label id="authorized"/>
  <send next="next">
    <![CDATA[

      SIP/2.0 200 OK
      [last_Via:]
      [last_From:]
      [last_To:];tag=[pid]SIPpTag01[call_number]
      [last_Call-ID:]
      [last_CSeq:]
      [last_Contact:]
      Expires: 60
      Content-Length: 0

    ]]>
  </send>
</scenario>
)";
    return path;
}

TEST(Authentication, ChallengedRefreshesOfAnAuthIdAccountKeepTheCredentialList) {
    NEED_TOOLS();
    onu::testing::TempDir scratch;
    SippPeer registrar(challengingRegistrar(scratch.str()), "127.0.1.29", 100);
    // The later auth_id replaces the default 1001 while the user stays 1001, so credentials looked
    // up by user name alone would not match this account.
    WholeLine line(options(block(0, registrar.address(), registrar.port(), {"auth_id=a1001"})));
    auto wire = capture(line, "refreshes", "udp port " + std::to_string(registrar.port()));
    line.registerLines();
    ASSERT_TRUE(line.pumpUntil([&] { return line.eventCount(SUA_REGISTRATION_SUCCESS) == 1; }));
    // Taken after the first challenge has been answered, so the entry which that answer may have
    // added is part of the baseline.
    const int entries = tessivo_credential_count();
    for (int refresh = 2; refresh <= 20; ++refresh) {
        // The registrar grants 60 s, and 31 s is just past half of that: each step brings exactly
        // one more successful refresh, 19 in all.
        line.advance(31s);
        ASSERT_TRUE(line.pumpUntil([&] {
            return line.eventCount(SUA_REGISTRATION_SUCCESS) == refresh;
        })) << refresh;
    }
    // An entry added per challenge would have made the list longer by up to 19 by now.
    EXPECT_EQ(tessivo_credential_count(), entries);
    EXPECT_EQ(line.statusFile(), "1000");
    wire.stop();
    const auto ladder = wire.ladder();
    // 20 registrations, each sent once without an accepted answer and once with it, make 40.
    EXPECT_EQ(count(ladder, "REGISTER"), 40) << "one REGISTER again per challenge";
    // The scenario sends 403 when the credentials do not verify, so none in the capture means that
    // each challenge was answered correctly the first time.
    EXPECT_EQ(count(ladder, "403"), 0);
}

}  // namespace
