// Test support: solar run inside the call test bed.
#include "solar_bed.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "onu/testing/emulator.h"
#include "onu/testing/file_text.h"
#include "onu/testing/host_tools.h"

namespace solar_e2e {
namespace fs = std::filesystem;

namespace {

// The samples come from the source tree even when the programs come from another build tree, so
// every run starts from the same configuration text.
const fs::path kSamples = fs::path(ONU_SOURCE_DIR) / "samples/voip";

// Puts a fresh copy of a sample into the unit's etc folder, then appends the extra lines, so the
// sample in the source tree is never changed. A sample that does not exist makes copy_file throw.
void copySample(const fs::path& root, const std::string& name,
                const std::vector<std::string>& more = {}) {
    fs::copy_file(kSamples / name, root / "etc" / name, fs::copy_options::overwrite_existing);
    std::ofstream out(root / "etc" / name, std::ios::app);
    for (const std::string& line : more) out << line << "\n";
}

// The build tree whose unit programs run here, "" for this one's.
std::string unitTree() {
    // An empty SOLAR_E2E_TREE counts as unset, because otherTree() tests the text and not whether
    // the variable exists.
    const char* tree = std::getenv("SOLAR_E2E_TREE");
    return tree ? tree : "";
}

}  // namespace

bool SolarBed::otherTree() {
    return !unitTree().empty();
}

std::string SolarBed::solarProgram() {
    return otherTree() ? unitTree() + "/voip/callmgr/daemon/solar" : SOLAR_PATH;
}

std::string SolarBed::cfgserverProgram() {
    return otherTree() ? unitTree() + "/platform/cfgserver/voip_cfgserver" : VOIP_CFGSERVER_PATH;
}

// Returns the first reason why the bed cannot run here, or "" when it can. The checks of another
// tree come last and are skipped for this build's own programs.
std::string SolarBed::missing() {
    std::string why = onu::testbed::Bed::missing();
    if (why.empty()) why = onu::testing::missingTools({"tshark"});
    if (!why.empty() || !otherTree()) return why;
    for (const std::string& program : {solarProgram(), cfgserverProgram()}) {
        if (access(program.c_str(), R_OK) != 0) return program + " is missing (build that tree)";
    }
    // Another tree's programs are the target's: they run under its emulator.
    const std::vector<std::string> emulator = onu::testing::withEmulator({});
    // Wrapping an empty command leaves just the emulator's own words, so an empty result means
    // that none is configured.
    if (emulator.empty()) return "SOLAR_E2E_TREE without ONU_TEST_EMULATOR";
    if (onu::testing::findTool(emulator.front()).empty()) return emulator.front() + " is missing";
    return "";
}

// Builds the unit in the order its parts depend on: folders and files, then the configuration
// server that reads them, then the network, then the peers. solar itself is not started, so a test
// can still change files or the namespace before start(). If a step throws, the destructor does
// not run; the members built so far clean up after themselves.
SolarBed::SolarBed(SolarBedOptions options)
    : options_(std::move(options)), journal_(root_.path() / "voice.jsonl") {
    const fs::path& root = root_.path();
    for (const char* folder : {"bin", "etc", "tmp", "var/run", "var/log"})
        fs::create_directories(root / folder);
    std::ofstream(root / "bin/VoIP_pelagon") << "key\n";
    copySample(root, "riroz.avod", options_.configFile);
    for (const char* store :
         {"config.csv", "phonebook.csv", "calllog.csv", "wakeup.csv", "ringschedule.csv"})
        copySample(root, store);

    const fs::path settings = root / "settings.txt";
    {
        // The inner block closes the stream, which flushes the settings to disk before the server
        // is started on that file.
        std::ofstream out(settings);
        out << onu::testing::readFile(kSamples / "cfgserver.conf");
        // The bed's device has one interface, v0.
        out << "voip_interface=v0\nvoip_if_list[0]=v0\n";
        // The test's own settings follow the sample's and the interface lines.
        for (const std::string& line : options_.settings) out << line << "\n";
    }
    server_ = std::make_unique<onu::testing::ChildProcess>(
        std::vector<std::string>{cfgserverProgram(), "-l", "2", "-f", settings.string()});
    // The server's first line must be exactly "ready"; silence until the time limit and any other
    // text both end the construction.
    const std::optional<std::string> ready = server_->readLine(kReady);
    if (!ready || *ready != "ready")
        throw std::runtime_error("voip_cfgserver did not say \"ready\" within " +
                                 std::to_string(kReady.count() / 1000) + " s");

    bed_ = std::make_unique<onu::testbed::Bed>();
    const onu::testbed::CommandRun up = bed_->up();
    if (!up.ok()) throw std::runtime_error("bed: " + up.describe());
    if (options_.peers) {
        const onu::testbed::CommandRun peers = bed_->peersUp(options_.kamailioArgs);
        if (!peers.ok()) throw std::runtime_error("peers: " + peers.describe());
    }
}

SolarBed::~SolarBed() {
    // Every solar ends in order (un-registering, and under the sanitizers with their leak
    // check) and without a sanitizer's report.
    for (std::size_t i = 0; i < solars_.size(); ++i) {
        onu::testbed::BedProcess& solar = *solars_[i];
        // SIGTERM goes only to a solar that still runs; one that has already ended goes straight
        // to the status check below.
        if (solar.running()) kill(solar.pid(), SIGTERM);
        const std::optional<int> status = solar.wait(kReady);
        if (!status) {
            solar.stop(SIGKILL);
            ADD_FAILURE() << "solar " << i << " did not stop on SIGTERM";
        } else if (*status != 0) {
            // This holds for each solar made by start(), also one the test has already waited for.
            // A test that expects a failure status therefore runs its own BedProcess, as the one
            // for an interface without an address does.
            ADD_FAILURE() << "solar " << i << " ended with status " << *status;
        }
        // The error text is read even after status 0, since the undefined behaviour sanitizer by
        // default prints its report and lets the program go on. The break keeps it to one failure
        // for each solar.
        const std::string errors = onu::testing::readFile(solar.err());
        for (const char* report : {"runtime error:", "Sanitizer"}) {
            if (errors.find(report) != std::string::npos) {
                ADD_FAILURE() << "solar " << i << ":\n" << errors;
                break;
            }
        }
    }
    // The solars go first, while the registrar can still answer their un-registering; then the
    // peers, and the bed with its namespaces last, when nothing runs in them any more.
    solars_.clear();
    for (auto& peer : peers_) peer->stop(SIGKILL);
    peers_.clear();
    bed_.reset();
}

// Maps a path as the device knows it into the unit's folder: "/var/run/vaziz.eza" becomes
// <root>/var/run/vaziz.eza. Without relative_path() the leading slash would make the join drop the
// root and name the machine's own file.
fs::path SolarBed::path(const std::string& fixed) const {
    return root_.path() / fs::path(fixed).relative_path();
}

onu::testbed::BedProcess& SolarBed::start(const std::vector<std::string>& args,
                                          const onu::testbed::Environment& env,
                                          const std::string& name) {
    std::vector<std::string> argv = {solarProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv = onu::testing::withEmulator(argv);
    onu::testbed::Environment environment = this->environment();
    // The caller's variables are added after the unit's own three.
    environment.insert(environment.end(), env.begin(), env.end());
    solars_.push_back(std::make_unique<onu::testbed::BedProcess>(bed_->ns(0), argv, environment,
                                                                 root_.path(), name));
    // The reference stays valid when a later start() grows the vector, because the vector holds
    // pointers and the processes themselves do not move.
    return *solars_.back();
}

// The socket and journal paths given here must match those that voice(), handset() and the journal
// watch use, or the tests would talk to one place and solar to another.
onu::testbed::Environment SolarBed::environment() const {
    return {
        {"ONU_ROOT", root_.str()},
        {"VOICE_CONTROL", (root_.path() / "voice.sock").string()},
        {"VOICE_JOURNAL", (root_.path() / "voice.jsonl").string()},
    };
}

// Gives 0 when the file is missing or holds no number. No process has that id, so a test can poll
// this until the expected one appears.
pid_t SolarBed::pidFromFile() const {
    std::ifstream in(path("/var/run/vaziz.eza"));
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// Counts how often the restart call is named in solar's output so far. The count covers the whole
// life of the process, so callers compare it with an earlier value.
long SolarBed::restartsBegun() {
    const std::string out = onu::testing::readFile(solar().out());
    long count = 0;
    for (std::size_t at = 0; (at = out.find("qlx_configure_restart", at)) != std::string::npos;
         ++at)
        ++count;
    return count;
}

// Expects a unit with both lines registered. The middle wait matters: just after the command the
// status file still reads "1010" from before, and waiting for that alone would succeed at once.
// Each of the three waits has the full timeout, so the call may take three times as long.
bool SolarBed::restart(std::chrono::milliseconds timeout) {
    const long before = restartsBegun();
    fifo("x");
    // Begun, un-registered (the lines read "stopped"), registered again.
    return waitUntil([&] { return restartsBegun() > before; }, timeout) &&
           waitUntil([&] { return status() != "1010"; }, timeout) && waitStatus("1010", timeout);
}

std::string SolarBed::status() const {
    return onu::testing::readFile(path("/tmp/voipstatus"));
}

bool SolarBed::waitStatus(const std::string& expected, std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return status() == expected; }, timeout);
}

std::string SolarBed::location(const std::string& user) const {
    // The "s:" makes kamcmd send the user as a string; a bare 1001 would go out as a number.
    const onu::testbed::CommandRun lookup = bed_->kamcmd({"ul.lookup", "location", "s:" + user});
    // Without a binding kamcmd answers with an error text instead of a contact.
    return lookup.ok() && lookup.out.find("sip:" + user + "@") != std::string::npos ? lookup.out
                                                                                    : "";
}

bool SolarBed::waitLocation(const std::string& user, bool present,
                            std::chrono::milliseconds timeout) const {
    // With present true this waits for a contact, with false for none. A look-up that fails also
    // counts as none.
    return waitUntil([&] { return location(user).empty() != present; }, timeout);
}

void SolarBed::fifo(const std::string& command) const {
    const std::string text = command + "\n";
    // Opening a FIFO for writing with O_NONBLOCK fails at once when nobody reads it, so a solar
    // that is not up gives an exception here instead of a test that hangs.
    const int fd = open(path("/var/run/doroz_odevera.fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error("the control FIFO is not open");
    const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    if (written != static_cast<ssize_t>(text.size())) throw std::runtime_error("FIFO write failed");
}

bool SolarBed::voice(const std::vector<std::string>& words) const {
    std::vector<std::string> argv = {VOICECTL_PATH, "-s", (root_.path() / "voice.sock").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    return onu::testbed::runHostCommand(argv, {}, root_.path(), kReady).ok();
}

onu::testbed::Handset SolarBed::handset(int line) const {
    return onu::testbed::Handset(root_.path() / "voice.sock", line);
}

std::string SolarBed::logText() const {
    return onu::testing::readFile(path("/var/log/pelagon.log"));
}

onu::testbed::BedProcess& SolarBed::startSipp(int host, const std::string& scenario,
                                              const std::vector<std::string>& args,
                                              const std::string& name) {
    // A scenario of this folder comes before one of the same name in the bed's shared folder.
    fs::path file = fs::path(E2E_SIPP_DIR) / (scenario + ".xml");
    if (!fs::exists(file)) file = onu::testbed::e2eDir() / "sipp" / (scenario + ".xml");
    // Host n has the address ending in n + 1, so host 2 is 198.51.100.3. With "-m 1" sipp ends
    // after one call, and with "-timeout_error" a timeout counts as a failure, so its exit status
    // tells how the scenario went.
    std::vector<std::string> argv = {onu::testing::findTool("sipp"),
                                     "-sf",
                                     file.string(),
                                     "-i",
                                     "198.51.100." + std::to_string(host + 1),
                                     "-p",
                                     "5080",
                                     "-m",
                                     "1",
                                     "-nostdin",
                                     "-timeout",
                                     "30s",
                                     "-timeout_error",
                                     "-trace_err",
                                     "-error_file",
                                     (root() / ("sipp-" + name + ".err")).string(),
                                     "-trace_msg",
                                     "-message_file",
                                     (root() / ("sipp-" + name + ".msg")).string()};
    // Extra arguments come after the defaults; the failover test gives its longer "-timeout 120s"
    // this way.
    argv.insert(argv.end(), args.begin(), args.end());
    peers_.push_back(std::make_unique<onu::testbed::BedProcess>(
        bed_->ns(host), argv, onu::testbed::Environment{}, root(), name));
    onu::testbed::BedProcess& sipp = *peers_.back();
    // Returns only once the port is bound, so that the first message is not sent to a closed port.
    // A sipp that has already ended also stops the wait, and its status is left for the caller to
    // look at.
    if (!waitUntil([&] { return listening(host, 5080) || !sipp.running(); }, kReady, 50ms))
        throw std::runtime_error("sipp " + name + " did not bind UDP port 5080 in " +
                                 bed_->ns(host) + " within " +
                                 std::to_string(kReady.count() / 1000) + " s");
    return sipp;
}

// "-H" leaves out the header line, so any output at all means that a UDP socket is bound to the
// port.
bool SolarBed::listening(int host, int port) const {
    const onu::testbed::CommandRun ss = onu::testbed::runHostCommand(
        {onu::testing::findTool("ip"), "netns", "exec", bed_->ns(host),
         onu::testing::findTool("ss"), "-Hlun", "sport = :" + std::to_string(port)},
        {}, root_.path(), 10s);
    return ss.ok() && !ss.out.empty();
}

std::string SolarBed::callLog(int chid) const {
    return onu::testing::readFile(path("/tmp/call_log_p" + std::to_string(chid)));
}

std::string SolarBed::callLogStore() const {
    return onu::testing::readFile(path("/etc/calllog.csv"));
}

// Changes a setting while the server runs. Each request takes one answer line, which must be read
// here or the next call would take it for its own.
bool SolarBed::setting(const std::string& line) {
    if (!server_->send(line + "\n")) return false;
    const std::optional<std::string> answer = server_->readLine(kReady);
    return answer && *answer == "ok";
}

// A failed ASSERT_TRUE leaves only this function. Called from a test's body, it does not end that
// test by itself.
void SolarTest::startUnit(SolarBedOptions options, const onu::testbed::Environment& env,
                          const std::string& registered) {
    ONU_NEED(SolarBed::missing());
    unit = std::make_unique<SolarBed>(std::move(options));
    unit->start({}, env);
    ASSERT_TRUE(unit->waitStatus(registered)) << "status file: " << unit->status();
}

bool SolarTest::journal(const std::string& regex, std::chrono::milliseconds timeout) {
    return unit->journal().waitFor(regex, timeout).has_value();
}

std::vector<SipMessage> sipMessages(const fs::path& pcap) {
    // The order of the fields fixes the cell numbers used below: a new field belongs at the end,
    // or those numbers must change with it.
    const std::vector<std::string> fields = {
        "ip.src",          "ip.dst",          "sip.from.user", "sip.Method",
        "sip.Status-Code", "sip.CSeq.method", "sip.Expires",   "sip.Authorization",
        "sip.Call-ID",     "sip.r-uri.user",  "sip.Refer-To",  "frame.time_epoch",
        "sdp.media_attr",  "sip.Via.branch",  "sip.CSeq.seq"};
    std::vector<std::string> argv = {onu::testing::findTool("tshark"),
                                     "-r",
                                     pcap.string(),
                                     "-Y",
                                     "sip",
                                     "-T",
                                     "fields",
                                     "-E",
                                     "separator=/t",
                                     "-E",
                                     "occurrence=a"};
    for (const std::string& field : fields) {
        argv.push_back("-e");
        argv.push_back(field);
    }
    const onu::testbed::CommandRun run =
        onu::testbed::runHostCommand(argv, {}, pcap.parent_path(), 30s);
    std::vector<SipMessage> messages;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        // Splits by hand to keep the empty cells: a request has no status code, and a lost cell
        // would shift all that follow. "a", two tabs and "b" give "a", "" and "b".
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(line.substr(start, tab - start));
        cells.push_back(line.substr(start));
        // A line with fewer cells is filled up with empty ones, so the fixed indexes below stay in
        // range.
        cells.resize(fields.size());
        // Every Via's branch comes, comma-separated; the topmost is the transaction's.
        const std::string branch = cells[13].substr(0, cells[13].find(','));
        // The members are filled by position, not in the order of the fields: the CSeq number,
        // cell 14, goes right after the CSeq method, cell 5.
        messages.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[14],
                            cells[6], cells[7], cells[8], cells[9], cells[10], cells[11], cells[12],
                            branch});
    }
    return messages;
}

// Keeps the first copy of each message and the order of the capture.
std::vector<SipMessage> withoutRetransmissions(const std::vector<SipMessage>& messages) {
    std::vector<SipMessage> kept;
    std::set<std::string> seen;
    for (const SipMessage& m : messages) {
        // A message sent again keeps its branch, while a new transaction, such as the REGISTER
        // with credentials after a 401, has a new one. The status keeps a 100 apart from the 200
        // of the same transaction, and the CSeq method keeps the ACK of a refused INVITE apart
        // from that INVITE.
        const std::string key =
            m.src + ">" + m.dst + " " + m.branch + " " + m.cseqMethod + " " + m.method + m.status;
        if (seen.insert(key).second) kept.push_back(m);
    }
    return kept;
}

}  // namespace solar_e2e
