// The control FIFO drives the running daemon: a line off and on hook, restarts (three
// requests close together give one), the SIP-only restart (re-registering without
// un-registering, refused while a line is in use), and "q", which un-registers and ends the
// daemon with status 0. The FIFO and the TR-069 socket stay private to the daemon's user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

// The registrations of a user the registrar accepted (a REGISTER answered 200, whether or
// not a challenge came first), by whether they register (expiry above 0) or un-register
// (expiry 0); each once, however often it went on the wire.
struct Registrations {
    long registering = 0;
    long unregistering = 0;
};

Registrations registrationsOf(const std::vector<SipMessage>& all, const std::string& user) {
    const std::vector<SipMessage> messages = solar_e2e::withoutRetransmissions(all);
    Registrations count;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const SipMessage& request = messages[i];
        if (request.method != "REGISTER" || request.fromUser != user) continue;
        const auto answer = std::find_if(
            messages.begin() + i + 1, messages.end(),
            [&](const auto& m) { return m.method.empty() && m.branch == request.branch; });
        if (answer == messages.end() || answer->status != "200") continue;
        if (request.expires == "0")
            ++count.unregistering;
        else
            ++count.registering;
    }
    return count;
}

using ControlFifo = solar_e2e::RegisteredUnit;

TEST_F(ControlFifo, ThreeRestartsWithinASecondGiveOneAndTheFilesStayPrivate) {
    const std::filesystem::path fifo = unit->path("/var/run/doroz_odevera.fifo");
    const std::filesystem::path socket = unit->path("/var/duziz.iridi");
    EXPECT_EQ(modeOf(fifo), 0600u);
    EXPECT_EQ(modeOf(socket), 0600u);

    onu::testbed::Capture wire(unit->bed(), "restart");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    for (int i = 0; i < 3; ++i) {
        unit->fifo("x");
        std::this_thread::sleep_for(300ms);
    }
    // The restart un-registers, starts again (a 3 s settling pause) and registers anew.
    ASSERT_TRUE(solar_e2e::waitUntil([&] { return unit->status() != "1010"; }, kReady));
    ASSERT_TRUE(unit->waitStatus("1010")) << unit->status();
    EXPECT_EQ(unit->restartsBegun(), 1);
    // The registrar's answers to the new registrations are on the wire.
    EXPECT_TRUE(solar_e2e::waitSip(wire.pcap(), [](const std::vector<SipMessage>& messages) {
        return registrationsOf(messages, "1001").registering > 0 &&
               registrationsOf(messages, "1003").registering > 0;
    }));
    wire.stop();
    const std::vector<SipMessage> messages = solar_e2e::sipMessages(wire.pcap());
    for (const char* user : {"1001", "1003"}) {
        const Registrations count = registrationsOf(messages, user);
        EXPECT_EQ(count.unregistering, 1) << user;
        EXPECT_EQ(count.registering, 1) << user;
    }
    EXPECT_EQ(modeOf(fifo), 0600u);
    EXPECT_EQ(modeOf(socket), 0600u);
    EXPECT_TRUE(unit->solar().running());
}

TEST_F(ControlFifo, SipRestartReRegistersWithoutUnregisteringAndWaitsForIdleLines) {
    onu::testbed::Capture wire(unit->bed(), "sip-restart");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    unit->fifo("w");
    ASSERT_TRUE(solar_e2e::waitSip(
        wire.pcap(),
        [](const std::vector<SipMessage>& messages) {
            return registrationsOf(messages, "1003").registering == 1;
        },
        10s));
    ASSERT_TRUE(unit->waitStatus("1010", 10s)) << unit->status();

    // Line 1 off hook: the SIP layer's calls would be lost, so "w" is refused.
    unit->fifo("1");
    unit->fifo("s");
    ASSERT_TRUE(
        unit->journal().waitFor("\"call\":\"vnh_SetPlayTone\".*\"chid\":1.*\"play\":1", kReady))
        << "no dial tone on line 1";
    unit->fifo("w");
    EXPECT_TRUE(solar_e2e::waitUntil(
        [&] { return unit->logText().find("SIP restart refused") != std::string::npos; }, kReady));
    unit->fifo("e");
    wire.stop();
    const std::vector<SipMessage> messages = solar_e2e::sipMessages(wire.pcap());
    for (const char* user : {"1001", "1003"}) {
        const Registrations count = registrationsOf(messages, user);
        EXPECT_EQ(count.unregistering, 0) << user;
        EXPECT_EQ(count.registering, 1) << user;
    }
}

TEST_F(ControlFifo, QuitUnregistersEachLineAndExitsZero) {
    onu::testbed::Capture wire(unit->bed(), "quit");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    unit->fifo("q");
    const std::optional<int> status = unit->solar().wait(kReady);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(unit->waitLocation("1001", false));
    EXPECT_TRUE(unit->waitLocation("1003", false));
    wire.stop();
    const std::vector<SipMessage> messages = solar_e2e::sipMessages(wire.pcap());
    EXPECT_EQ(registrationsOf(messages, "1001").unregistering, 1);
    EXPECT_EQ(registrationsOf(messages, "1003").unregistering, 1);
}

}  // namespace

namespace {

// The FXS product test runs for some 20 s without a handset lifted; the daemon goes on
// meanwhile: the watchdog is fed on time, and afterwards the lines work as before.
TEST(ProductTest, RunsWhileTheWatchdogIsFed) {
    ONU_NEED(SolarBed::missing());
    SolarBed unit;
    const std::string watchdog = (unit.root() / "wdt").string();
    ASSERT_EQ(mkfifo(watchdog.c_str(), 0600), 0);
    onu::testbed::BedProcess listener(
        "", {WDT_LISTEN_PATH, "--fifo", watchdog, "--period", "5000", "--duration", "30000"}, {},
        unit.root(), "wdt");
    unit.start({"-wdt_fifo", watchdog, "5"});
    ASSERT_TRUE(unit.waitStatus("1010")) << unit.status();
    unit.fifo("producttest enable");
    EXPECT_TRUE(unit.journal().waitFor("\"call\":\"vnh_SetRingFxs\",\"chid\":0,\"ring\":1", kReady))
        << "the test does not ring line 0";
    // No handset is lifted: the test gives up after 200 rounds (some 20 s) and rings no more.
    EXPECT_TRUE(
        unit.journal().waitFor("\"call\":\"vnh_SetRingFxs\",\"chid\":0,\"ring\":0", 20s + kReady));
    const std::optional<int> fed = listener.wait(kReady);
    EXPECT_EQ(fed, std::optional<int>(0)) << onu::testing::readFile(listener.out());
    ASSERT_TRUE(unit.handset(1).offHook().ok());
    EXPECT_TRUE(unit.journal().waitFor(
        "\"call\":\"vnh_SetPlayTone\",\"chid\":1,\"sid\":0,\"tone\":12,\"play\":1", kReady))
        << "line 1 gives no dial tone after the test";
    ASSERT_TRUE(unit.handset(1).onHook().ok());
}

}  // namespace

namespace {

// Descriptors above 1024 (a select() set's end) are waited on like any other: solar started
// with 1100 descriptors already open takes commands from its FIFO and stops in order. (The
// SIP layer's own sockets are then above 1024 too, where its transport does not read them,
// so the lines do not register here.)
TEST(ControlFifoHighDescriptors, CommandsAreServedAboveDescriptor1024) {
    ONU_NEED(SolarBed::missing());
    SolarBed unit;
    const std::string opener =
        "for fd in $(seq 3 1100); do eval \"exec $fd</dev/null\"; done; exec \"$0\"";
    onu::testbed::BedProcess solar(unit.bed().ns(0), {"/bin/bash", "-c", opener, SOLAR_PATH},
                                   unit.environment(), unit.root(), "high-fds");
    const std::string fifo = unit.path("/var/run/doroz_odevera.fifo").string();
    ASSERT_TRUE(solar_e2e::waitUntil(
        [&] {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            return fd >= 0;
        },
        kReady))
        << "the control FIFO is not read";
    unit.fifo("s");
    EXPECT_TRUE(unit.journal().waitFor(
        "\"call\":\"vnh_SetPlayTone\",\"chid\":0,\"sid\":0,\"tone\":1[28],\"play\":1", kReady))
        << "no dial tone";
    unit.fifo("e");
    unit.fifo("q");
    EXPECT_EQ(solar.wait(kReady), std::optional<int>(0));
    const std::string errors = onu::testing::readFile(solar.err());
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error:"), std::string::npos) << errors;
}

}  // namespace

namespace {

// Commands for what the unit lacks at that moment are refused with a log, and the daemon
// goes on as before: lines it does not have, line 0's missing main account, a fax switch
// without a call, a key that is none.
class ControlFifoRefusals : public solar_e2e::SolarTest {};

TEST_F(ControlFifoRefusals, CommandsForWhatTheUnitLacksChangeNothing) {
    solar_e2e::SolarBedOptions options;
    options.settings = {"line0.proxy0.enable=0"};
    ASSERT_NO_FATAL_FAILURE(startUnit(options, {}, "0010"));
    for (const char* command : {"3", "2", "i", "f1", "d#"}) unit->fifo(command);
    // Still line 0: off hook there gives the stutter dial tone (its main account is off),
    // and the first key stops it.
    unit->fifo("s");
    EXPECT_TRUE(
        journal("\"call\":\"vnh_SetPlayTone\",\"chid\":0,\"sid\":0,\"tone\":18,\"play\":1"));
    unit->fifo("d5");
    EXPECT_TRUE(
        journal("\"call\":\"vnh_SetPlayTone\",\"chid\":0,\"sid\":0,\"tone\":18,\"play\":0"));
    unit->fifo("e");
    const std::vector<std::string> refusals = {
        "this unit has no line 3: refused", "has no line 2: refused", "line 0 has no main proxy",
        "has no call on session 0", "\"d#\" is no key: refused"};
    auto logged = [&](const std::string& refusal) {
        return unit->logText().find(refusal) != std::string::npos;
    };
    solar_e2e::waitUntil([&] { return std::all_of(refusals.begin(), refusals.end(), logged); },
                         kReady);
    for (const std::string& refusal : refusals) EXPECT_TRUE(logged(refusal)) << refusal;
    EXPECT_TRUE(unit->solar().running());
}

}  // namespace
