// The unit's own build on the wire: what solar of the cross-built big-endian tree writes for
// its peers and for the unit's other processes reads right on the far side. The cross-built
// tree runs these cases (label callmgr_e2e_target) with its solar, voice library, OMCI
// request library and configuration server under the emulator, and the host's bed, peers
// and tools (lineshare_dump reads the share as the OMCI side does, cwmp_client plays the
// TR-069 client); run by hand without SOLAR_E2E_TREE they check this tree's solar.
//
// Few cases, each with much to check: the emulated daemon is slow to start.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "onu/testbed/capture.h"
#include "onu/testing/file_text.h"
#include "onu/testing/host_tools.h"
#include "solar_bed.h"

namespace {

using solar_e2e::waitUntil;
using namespace std::chrono_literals;

const std::string kUnit = "198.51.100.1";
const std::string kProxy = "198.51.100.2";
const std::string kBaresip = "198.51.100.3";

// Time bounds for an emulated daemon: it starts and answers several times slower.
constexpr auto kStarted = 2 * solar_e2e::kReady;
constexpr auto kStep = solar_e2e::kReady;

// The values of "<name> <value>" lines (lineshare_dump's items: "<code> <name> <value>",
// texts quoted) by name, up to the first empty line.
std::map<std::string, std::string> fields(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::istringstream words(line);
        std::string name, value;
        words >> name;
        if (name.find_first_not_of("0123456789") == std::string::npos) words >> name;
        std::getline(words >> std::ws, value);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        out[name] = value;
    }
    return out;
}

// The text of "<name>":"<text>" or the number of "<name>":<number> in a journal line.
std::string jsonValue(const std::string& line, const std::string& name) {
    std::smatch match;
    const std::regex pattern("\"" + name + "\":(\"([^\"]*)\"|(-?[0-9]+))");
    if (!std::regex_search(line, match, pattern)) return "";
    return match[2].matched ? match[2].str() : match[3].str();
}

long number(const std::string& text) {
    return text.empty() ? -1 : std::stol(text);
}

class TargetSolar : public solar_e2e::SolarTest {
  protected:
    onu::testbed::CommandRun hostTool(std::vector<std::string> argv) {
        return onu::testbed::runHostCommand(argv, {{"ONU_ROOT", unit->root().string()}},
                                            unit->root(), 10s);
    }
    // The line-state share of line 0 as the OMCI side reads it.
    std::map<std::string, std::string> share() {
        const onu::testbed::CommandRun dump = hostTool({LINESHARE_DUMP_PATH});
        EXPECT_TRUE(dump.ok()) << dump.describe();
        shareText = dump.out;
        return fields(dump.out);
    }
    std::string shareText;  // the last dump, for failure messages
    // Waits until the capture shows more than 50 packets each way of the media that
    // `started` (its journal line) names: the counts below then hold however slow the
    // machine.
    bool talked(const onu::testbed::Capture& wire, const std::string& started) {
        const std::string local = jsonValue(started, "local");
        const std::string remote = jsonValue(started, "remote");
        return waitUntil(
            [&] {
                long sent = 0, received = 0;
                for (const onu::testbed::RtpStream& s : wire.rtpStreams()) {
                    if (s.src == local && s.dst == remote) sent += s.packets;
                    if (s.src == remote && s.dst == local) received += s.packets;
                }
                return sent > 50 && received > 50;
            },
            kStep, solar_e2e::kCaptureRead);
    }
    // The start of session 0's media on line `chid` as the voice library journaled it
    // ("rtp":{"local":..., "remote":..., "pt":...}), and then its stop with the counts.
    std::optional<std::string> mediaStarted(int chid) {
        return unit->journal().waitFor("\"call\":\"vnh_SetRtpSessionState\",\"chid\":" +
                                           std::to_string(chid) + ",\"sid\":0,\"state\":3.*\"rtp\"",
                                       kStep);
    }
    std::optional<std::string> mediaStopped(int chid) {
        return unit->journal().waitFor("\"call\":\"vnh_SetRtpSessionState\",\"chid\":" +
                                           std::to_string(chid) + ",\"sid\":0,\"state\":0.*\"rtp\"",
                                       kStep);
    }
};

// Registration with digest on both lines (the contact Kamailio keeps names the unit's
// address and port), a refused account raising its OMCI alarm with the class and channel
// the OMCI stack reads, the line-state share as the OMCI side reads it, and the orderly stop
// (un-registered, status file "stopped", exit status 0).
TEST_F(TargetSolar, RegistersRaisesTheRefusalAlarmReportsAndStopsInOrder) {
    solar_e2e::SolarBedOptions options;
    // Line 1's backup account is refused by a registrar of its own (sipp beside baresip).
    options.settings = {"line1.proxy1.enable=1",         "line1.proxy1.user=1003",
                        "line1.proxy1.auth_id=1003",     "line1.proxy1.password=pass1003",
                        "line1.proxy1.host=" + kBaresip, "line1.proxy1.port=5080",
                        "line1.proxy1.reg_expires=600"};
    unit = std::make_unique<solar_e2e::SolarBed>(options);
    onu::testbed::Capture wire(unit->bed(), "register");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    onu::testbed::BedProcess& refusing =
        unit->startSipp(2, "registrar_refuses", {"-timeout", "90s"}, "refusing");
    const std::string omciJournal = (unit->root() / "omci.jsonl").string();
    unit->start({}, {{"OMCIREQ_JOURNAL", omciJournal}});

    // Line 0 main, line 0 backup (none), line 1 main, line 1 backup (refused).
    ASSERT_TRUE(unit->waitStatus("1013", kStarted)) << "status file: " << unit->status();
    EXPECT_EQ(refusing.wait(kStep), std::optional<int>(0));
    for (const char* user : {"1001", "1003"}) {
        EXPECT_NE(unit->location(user).find(std::string("sip:") + user + "@" + kUnit + ":5060"),
                  std::string::npos)
            << user << ": " << unit->location(user);
    }

    // The refusal declares alarm 2 (failure response) of line 1, every other byte of the
    // request zero.
    onu::testbed::JournalWatch omci(omciJournal);
    const std::optional<std::string> alarm = omci.waitFor(
        "\"request\":\\{\"message\":46,\"state\":1,\"alarm\":2,\"class\":153,\"chid\":1,", kStep);
    ASSERT_TRUE(alarm) << onu::testing::readFile(omciJournal);
    EXPECT_NE(alarm->find("\"extra\":{}"), std::string::npos) << *alarm;

    // Line 0 registered and PCMU its first codec; the SIP counters (line 0's) counted the
    // registrations' exchanges.
    std::map<std::string, std::string> items = share();
    EXPECT_EQ(items["codec_suporrt_list"], "1279") << shareText;
    EXPECT_EQ(items["voice_server_status"], "1");
    EXPECT_EQ(items["codec_used"], "0");
    EXPECT_EQ(items["hook_state"], "0");
    EXPECT_GE(number(items["response_received"]), 2);
    EXPECT_GE(number(items["other_request_sent"]), 2);

    // Each line: REGISTER, 401, REGISTER with credentials, 200; line 1's backup: 403
    // (looked for by message, so that retransmissions change nothing).
    wire.stop();
    const std::vector<solar_e2e::SipMessage> sip = solar_e2e::sipMessages(wire.pcap());
    auto seen = [&](const std::string& src, const std::string& user, const std::string& what,
                    bool credentials = false) {
        return std::any_of(sip.begin(), sip.end(), [&](const solar_e2e::SipMessage& m) {
            return m.src == src && m.fromUser == user && m.cseqMethod == "REGISTER" &&
                   (m.method == what || m.status == what) &&
                   (!credentials || !m.authorization.empty());
        });
    };
    for (const char* user : {"1001", "1003"}) {
        EXPECT_TRUE(seen(kProxy, user, "401")) << user;
        EXPECT_TRUE(seen(kUnit, user, "REGISTER", true)) << user;
        EXPECT_TRUE(seen(kProxy, user, "200")) << user;
    }
    EXPECT_TRUE(seen(kBaresip, "1003", "403"));

    // The orderly stop un-registers both accounts and marks every account "stopped".
    ASSERT_EQ(kill(unit->solar().pid(), SIGTERM), 0);
    EXPECT_EQ(unit->solar().wait(kStep), std::optional<int>(0));
    EXPECT_EQ(unit->status(), "4044");
    EXPECT_TRUE(unit->waitLocation("1001", false)) << unit->location("1001");
    EXPECT_TRUE(unit->waitLocation("1003", false)) << unit->location("1003");
}

// A call out from line 0 to baresip and one in from baresip to line 1, with RTP both ways:
// the voice library sends from and to the addresses and ports the call negotiated, with the
// payload type it agreed, and counts what comes back; the share shows line 0's call while
// it lasts; the TR-069 line status counts both calls and their packets.
TEST_F(TargetSolar, CallsOutAndInWithMediaBothWaysAndTheirStatistics) {
    solar_e2e::SolarBedOptions options;
    // Two 10 ms frames a packet for line 0's first codec: a packet period of 20 ms.
    options.settings = {"line0.codec_ptime[0]=1"};
    ASSERT_NO_FATAL_FAILURE(startUnit(options, {{"VOICE_RTP", "1"}}, "1010"));
    onu::testbed::Capture wire(unit->bed(), "calls");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();

    // Out: line 0 dials 1002 through the proxy.
    const onu::testbed::Handset phone0 = unit->handset(0);
    ASSERT_TRUE(phone0.offHook().ok());
    ASSERT_TRUE(
        journal("\"call\":\"vnh_SetPlayTone\",\"chid\":0,\"sid\":0,\"tone\":12,\"play\":1", kStep))
        << "no dial tone";
    ASSERT_TRUE(phone0.dial("1002").ok());
    const std::optional<std::string> out = mediaStarted(0);
    ASSERT_TRUE(out) << "the outgoing call did not connect";
    // Media for a while, the share showing the call.
    const auto outStreaming = std::chrono::steady_clock::now();
    std::map<std::string, std::string> items;
    EXPECT_TRUE(waitUntil(
        [&] {
            items = share();
            return items["remote_media_session0"] == kBaresip;
        },
        kStep));
    EXPECT_EQ(items["packet_period_session0"], "20") << shareText;
    EXPECT_EQ(items["hook_state"], "1");
    std::this_thread::sleep_until(outStreaming + 2s);
    EXPECT_TRUE(talked(wire, *out)) << "the outgoing call's media did not flow both ways";
    ASSERT_TRUE(phone0.onHook().ok());
    const std::optional<std::string> outEnd = mediaStopped(0);
    ASSERT_TRUE(outEnd) << "the outgoing call's media did not stop";

    // In: baresip calls line 1's number; the handset answers.
    ASSERT_TRUE(unit->bed().baresip("dial", "sip:1003@" + kProxy).ok());
    ASSERT_TRUE(journal("\"call\":\"vnh_GenCidAndFxsRing\",\"chid\":1,.*\"1002\"", kStep))
        << "no caller ID and ring";
    ASSERT_TRUE(unit->handset(1).offHook().ok());
    const std::optional<std::string> in = mediaStarted(1);
    ASSERT_TRUE(in) << "the incoming call was not answered";
    EXPECT_TRUE(talked(wire, *in)) << "the incoming call's media did not flow both ways";
    ASSERT_TRUE(unit->bed().baresip("hangup").ok());
    const std::optional<std::string> inEnd = mediaStopped(1);
    ASSERT_TRUE(inEnd) << "the incoming call's media did not stop";
    ASSERT_TRUE(unit->handset(1).onHook().ok());
    wire.stop();

    // Each call: G.711 mu-law (payload type 0) both ways between the ports the voice library
    // was configured with, which are those of the call's SDP.
    const std::vector<onu::testbed::RtpStream> streams = wire.rtpStreams();
    auto stream = [&](const std::string& src, const std::string& dst) {
        const auto found = std::find_if(streams.begin(), streams.end(), [&](const auto& s) {
            return s.src == src && s.dst == dst;
        });
        return found == streams.end() ? onu::testbed::RtpStream{} : *found;
    };
    std::string streamText;
    for (const auto& s : streams)
        streamText +=
            s.src + " > " + s.dst + " " + s.payload + " " + std::to_string(s.packets) + "\n";
    for (const auto& [start, end] : {std::pair{out, outEnd}, std::pair{in, inEnd}}) {
        const std::string local = jsonValue(*start, "local");
        const std::string remote = jsonValue(*start, "remote");
        EXPECT_EQ(local.rfind(kUnit + ":", 0), 0u) << *start;
        EXPECT_EQ(remote.rfind(kBaresip + ":", 0), 0u) << *start;
        EXPECT_EQ(jsonValue(*start, "pt"), "0") << *start;
        const onu::testbed::RtpStream sent = stream(local, remote);
        const onu::testbed::RtpStream received = stream(remote, local);
        EXPECT_EQ(sent.payload, "g711U") << streamText;
        EXPECT_EQ(received.payload, "g711U") << streamText;
        EXPECT_GT(sent.packets, 50) << streamText;
        EXPECT_GT(received.packets, 50) << streamText;
        // What the voice library counted matches the wire's order of magnitude.
        EXPECT_GT(number(jsonValue(*end, "tx_packets")), 50) << *end;
        EXPECT_GT(number(jsonValue(*end, "rx_packets")), 50) << *end;
    }

    // The share after line 0's call: media gone, the call set-up and off-hook times kept.
    items = share();
    EXPECT_EQ(items["remote_media_session0"], "") << shareText;
    EXPECT_EQ(items["packet_period_session0"], "0");
    EXPECT_GT(number(items["max_call_setup_ms"]), 0);
    EXPECT_GT(number(items["max_offhook_ms"]), 2000);
    EXPECT_GE(number(items["invite_sent"]), 2);

    // The TR-069 line status: one call out on port 0, one in on port 1, with their packets.
    const onu::testbed::CommandRun status = hostTool({CWMP_CLIENT_PATH, "--event", "1"});
    ASSERT_TRUE(status.ok()) << status.describe();
    std::map<std::string, std::string> record = fields(status.out);
    EXPECT_EQ(record["event"], "1") << status.out;
    EXPECT_EQ(record["port0.outgoing_calls_attempted"], "1") << status.out;
    EXPECT_EQ(record["port0.outgoing_calls_answered"], "1") << status.out;
    EXPECT_EQ(record["port0.incoming_calls_received"], "0") << status.out;
    EXPECT_EQ(record["port1.incoming_calls_received"], "1") << status.out;
    EXPECT_EQ(record["port1.incoming_calls_answered"], "1") << status.out;
    EXPECT_EQ(record["port1.outgoing_calls_attempted"], "0") << status.out;
    EXPECT_GT(number(record["port0.total_call_time"]), 0) << status.out;
    EXPECT_GT(number(record["port0.packets_sent"]), 50) << status.out;
    EXPECT_GT(number(record["port0.packets_received"]), 50) << status.out;
}

}  // namespace
