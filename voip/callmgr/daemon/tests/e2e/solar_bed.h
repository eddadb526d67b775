// Test support: the call manager daemon solar of this build tree, run as the unit runs it,
// inside the call test bed (onu/testbed/bed.h).
//
// A SolarBed brings up a bed of its own (its own namespace prefix), makes an ONU_ROOT with
// the sample settings files (samples/voip), starts the configuration server stand-in with
// the sample segment and the test's settings (the lines' interface is the bed's "v0"), and
// starts solar in the device's namespace with the voice stand-in's control socket and
// journal under the root. The test then drives it as an operator would: handsets on the
// voice stand-in, the control FIFO, signals; and reads what it leaves: the status file,
// the voice journal, Kamailio's location table, the wire.
//
// The unit's programs are this tree's solar and configuration server, or, when
// SOLAR_E2E_TREE names another build tree (the cross-built MIPS tree), that tree's, started
// under the emulator that ONU_TEST_EMULATOR names ("qemu-mips -L /usr/mips-linux-gnu"); the
// bed, the peers and the tools that play the unit's other side (voicectl, cwmp_client,
// lineshare_dump, wdt_listen) are always this tree's.
//
//   SolarBed unit;                     // bed, peers, configuration; solar not yet running
//   unit.start();                      // solar without watchdog
//   ASSERT_TRUE(unit.waitStatus("1010"));
//   unit.fifo("x");
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "onu/testbed/bed.h"
#include "onu/testbed/handset.h"
#include "onu/testbed/journal_watch.h"
#include "onu/testing/child_process.h"
#include "onu/testing/host_tools.h"
#include "onu/testing/temp_root.h"

namespace solar_e2e {

using namespace std::chrono_literals;

// The bound of every wait for something the unit or a peer does (registered, rang,
// answered, bound, stopped): long enough for a sanitized unit on a loaded two-core machine,
// so that only a behaviour that never comes fails it, and never what a test waits out.
inline constexpr std::chrono::milliseconds kReady = 60s;
// How often a wait reads a capture that is still running: each read is a run of tshark,
// far heavier than the look at a file or a socket that other waits repeat every 20 ms.
inline constexpr std::chrono::milliseconds kCaptureRead = 1s;

struct SolarBedOptions {
    // Configuration server settings applied after the sample's ("line0.cfb_enable=1").
    std::vector<std::string> settings;
    // Lines added to the sample "/etc/riroz.avod".
    std::vector<std::string> configFile;
    bool peers = true;
    std::string kamailioArgs;
};

class SolarBed {
  public:
    explicit SolarBed(SolarBedOptions options = {});
    ~SolarBed();
    SolarBed(const SolarBed&) = delete;
    SolarBed& operator=(const SolarBed&) = delete;

    // Why this machine cannot run the suite ("" when it can), for ONU_NEED.
    static std::string missing();
    // The solar and configuration server that the bed runs (see above), and whether they
    // are another tree's.
    static std::string solarProgram();
    static std::string cfgserverProgram();
    static bool otherTree();

    onu::testbed::Bed& bed() { return *bed_; }
    const std::filesystem::path& root() const { return root_.path(); }
    // A fixed path under the root ("/tmp/voipstatus").
    std::filesystem::path path(const std::string& fixed) const;

    // Starts solar with these arguments (and further environment variables, such as
    // VOICE_RTP=1); the process, which the bed also stops at its end.
    onu::testbed::BedProcess& start(const std::vector<std::string>& args = {},
                                    const onu::testbed::Environment& env = {},
                                    const std::string& name = "solar");
    onu::testbed::BedProcess& solar() { return *solars_.back(); }
    // What solar needs in its environment here (its root, the voice stand-in's socket and
    // journal), for a solar a test starts and stops itself.
    onu::testbed::Environment environment() const;
    // The pid solar wrote into its pid file (0 when none).
    pid_t pidFromFile() const;

    // The full restarts the running solar has begun (it announces each on its standard
    // output).
    long restartsBegun();
    // Asks for a full restart through the control FIFO and waits until it is over and both
    // lines are registered again.
    bool restart(std::chrono::milliseconds timeout = kReady);

    // "/tmp/voipstatus" as it reads now.
    std::string status() const;
    // Waits until the status file reads `expected`.
    bool waitStatus(const std::string& expected, std::chrono::milliseconds timeout = kReady) const;
    // Kamailio's location table entry of a user (kamcmd ul.lookup), "" when there is none.
    std::string location(const std::string& user) const;
    bool waitLocation(const std::string& user, bool present,
                      std::chrono::milliseconds timeout = kReady) const;

    // Writes one command line to the control FIFO.
    void fifo(const std::string& command) const;
    // A command to the voice stand-in, as voicectl takes it ("fax 0 1", "faxend 0").
    bool voice(const std::vector<std::string>& words) const;
    // A telephone on line `line`.
    onu::testbed::Handset handset(int line) const;
    // The voice stand-in's journal, one JSON object a line.
    onu::testbed::JournalWatch& journal() { return journal_; }
    // The solar log file.
    std::string logText() const;

    // sipp in the bed's host `host` (2: beside baresip) on port 5080, playing `scenario` (a
    // file of this suite's sipp folder or of the bed's) once, bounded by 30 s; its messages
    // in <root>/sipp-<name>.msg. `args` end with the remote address when sipp calls. Returns
    // once sipp has bound its port (or has ended); throws when it does neither in kReady.
    onu::testbed::BedProcess& startSipp(int host, const std::string& scenario,
                                        const std::vector<std::string>& args,
                                        const std::string& name = "sipp");

    // True when something listens on UDP `port` in the bed's host `host`.
    bool listening(int host, int port) const;

    // Line `chid`'s call-log file ("/tmp/call_log_p<chid>") and the csv call-log store.
    std::string callLog(int chid) const;
    std::string callLogStore() const;

    // A setting changed in the segment through the server ("line0.cfb_enable=1").
    bool setting(const std::string& line);

  private:
    SolarBedOptions options_;
    onu::testing::TempRoot root_;
    std::unique_ptr<onu::testbed::Bed> bed_;
    std::unique_ptr<onu::testing::ChildProcess> server_;
    std::vector<std::unique_ptr<onu::testbed::BedProcess>> solars_;
    std::vector<std::unique_ptr<onu::testbed::BedProcess>> peers_;
    onu::testbed::JournalWatch journal_;
};

// One SIP message of a capture, with the fields the suite looks at.
struct SipMessage {
    std::string src, dst;
    std::string fromUser;
    std::string method;  // of a request; empty for a response
    std::string status;  // of a response
    std::string cseqMethod;
    std::string cseqNumber;
    std::string expires;        // the Expires header, when present
    std::string authorization;  // the Authorization header, when present
    std::string callId;
    std::string requestUser;    // the user of the request URI
    std::string referTo;        // the Refer-To header, when present
    std::string time;           // seconds since the epoch, as tshark gives them
    std::string sdpAttributes;  // the SDP media attributes, comma-separated
    std::string branch;         // the branch of the topmost Via: the transaction's
};
std::vector<SipMessage> sipMessages(const std::filesystem::path& pcap);
// The messages without their retransmissions: a message that repeats an earlier one's
// direction, transaction (Via branch and CSeq method) and method or status is left out, so
// that counts are of requests and answers, not of the frames a slow peer made go again.
std::vector<SipMessage> withoutRetransmissions(const std::vector<SipMessage>& messages);

// A test case with a unit of its own: startUnit() brings up the bed, starts solar and waits
// until the status file reads `registered` (by default both lines registered); wrap it in
// ASSERT_NO_FATAL_FAILURE when called from a test body. On a machine that cannot hold the
// bed the case skips (fails under CI) before its body runs: a skip inside startUnit() would
// end only startUnit(), and the body would go on without a unit.
class SolarTest : public ::testing::Test {
  protected:
    void SetUp() override { ONU_NEED(SolarBed::missing()); }
    void startUnit(SolarBedOptions options = {}, const onu::testbed::Environment& env = {},
                   const std::string& registered = "1010");
    // Waits for a line of the voice journal after the last one found.
    bool journal(const std::string& regex, std::chrono::milliseconds timeout = kReady);
    std::unique_ptr<SolarBed> unit;
};

// The same, the unit started before each case.
class RegisteredUnit : public SolarTest {
  protected:
    void SetUp() override { startUnit(); }
};

// Polls `done` every `interval` (20 ms unless it reads a capture: kCaptureRead) until it
// holds or `timeout` passes; its last value.
template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = 20ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

// Waits until a capture that is still running shows `done` of its SIP messages (without
// retransmissions), reading it every kCaptureRead.
template <typename Done>
bool waitSip(const std::filesystem::path& pcap, Done done,
             std::chrono::milliseconds timeout = kReady) {
    return waitUntil([&] { return done(withoutRetransmissions(sipMessages(pcap))); }, timeout,
                     kCaptureRead);
}

}  // namespace solar_e2e
