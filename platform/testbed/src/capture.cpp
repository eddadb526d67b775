// Captures through capture.sh, read back through ladder.sh and tshark.
#include "onu/testbed/capture.h"

#include <set>
#include <sstream>
#include <tuple>

namespace onu::testbed {
namespace {

// capture.sh waits up to 60 s for dumpcap to start and, at the stop, up to 10 s for the last
// packets to be written and 60 s for dumpcap to end; the script's own bounds say what went
// wrong, these only keep a hung script from holding the test.
constexpr std::chrono::seconds kStartLimit{90};
constexpr std::chrono::seconds kStopLimit{90};

// An empty field between two tabs is kept, so later fields hold their place, but an empty one at
// the end of the line is dropped: "a\t\tb" gives three fields, "a\tb\t" gives two.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) out.push_back(field);
    return out;
}

// A last line counts once, with or without its newline, and empty text gives no lines at all;
// packetCount() relies on both.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// runHostCommand() puts its short-lived output files beside the capture being read.
std::filesystem::path scratchFor(const std::filesystem::path& pcap) {
    return pcap.parent_path();
}

}  // namespace

std::vector<LadderRow> ladder(const std::filesystem::path& pcap) {
    const CommandRun run = runHostCommand({(e2eDir() / "ladder.sh").string(), pcap.string()}, {},
                                          scratchFor(pcap), std::chrono::seconds(60));
    std::vector<LadderRow> rows;
    for (const std::string& line : lines(run.out)) {
        std::vector<std::string> f = fields(line);
        // A row whose last field is empty splits into fewer than six, so the missing ones are
        // filled with empty strings before f[0] to f[5] are read.
        f.resize(6);
        rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
    }
    return rows;
}

// Keeps the first row of each key and the order of the rows. The branch tells a new transaction
// from a repeat with the same CSeq, and source and destination keep a forwarded message apart from
// the one received. The media text is not part of the key.
std::vector<LadderRow> onePerTransaction(const std::vector<LadderRow>& rows) {
    std::vector<LadderRow> out;
    std::set<std::tuple<std::string, std::string, std::string, std::string, std::string>> seen;
    for (const LadderRow& r : rows) {
        if (seen.emplace(r.src, r.dst, r.what, r.cseq, r.branch).second) out.push_back(r);
    }
    return out;
}

// Lines with fewer than six fields are skipped. The last two fields must begin with a number,
// since std::stol throws otherwise.
std::vector<RtpStream> rtpStreams(const std::filesystem::path& pcap) {
    const CommandRun run =
        runHostCommand({(e2eDir() / "ladder.sh").string(), "--rtp", pcap.string()}, {},
                       scratchFor(pcap), std::chrono::seconds(60));
    std::vector<RtpStream> streams;
    for (const std::string& line : lines(run.out)) {
        std::vector<std::string> f = fields(line);
        if (f.size() < 6) continue;
        streams.push_back({f[0], f[1], f[2], f[3], std::stol(f[4]), std::stol(f[5])});
    }
    return streams;
}

std::string ladderText(const std::vector<LadderRow>& rows) {
    std::string text;
    for (const LadderRow& r : rows) {
        text += r.src + " -> " + r.dst + "  " + r.what + "  (" + r.cseq + ")";
        if (!r.media.empty()) text += "  " + r.media;
        text += "\n";
    }
    return text;
}

// tshark prints one frame number on a line for each packet, so the number of lines is the number
// of packets.
long packetCount(const std::filesystem::path& pcap) {
    const CommandRun run =
        runHostCommand({"tshark", "-r", pcap.string(), "-T", "fields", "-e", "frame.number"}, {},
                       scratchFor(pcap), std::chrono::seconds(60));
    return static_cast<long>(lines(run.out).size());
}

Capture::Capture(const Bed& bed, const std::string& name, const std::string& filter)
    : environment_(bed.environment()), folder_(bed.run()), name_(name) {
    started_ = runHostCommand({(e2eDir() / "capture.sh").string(), "start", name_, filter},
                              environment_, folder_, kStartLimit);
    // Set even when the start failed, so that stop() still runs the script's stop; the caller
    // learns of the failure from started().
    running_ = true;
}

// For a capture without a bed: the three variables the script needs are built here and kept,
// because stop() must hand it the same ones. An empty `ns` is passed on as "host".
Capture::Capture(const std::string& ns, const std::string& interface,
                 const std::filesystem::path& folder, const std::string& name,
                 const std::string& filter)
    : environment_({{"RUN", folder.string()},
                    {"CAPTURE_NS", ns.empty() ? "host" : ns},
                    {"CAPTURE_IF", interface}}),
      folder_(folder),
      name_(name) {
    started_ = runHostCommand({(e2eDir() / "capture.sh").string(), "start", name_, filter},
                              environment_, folder_, kStartLimit);
    running_ = true;
}

Capture Capture::onHost(const std::filesystem::path& folder, const std::string& interface,
                        const std::string& name, const std::string& filter) {
    return Capture("", interface, folder, name, filter);
}

Capture::Capture(Capture&& other) noexcept
    : environment_(std::move(other.environment_)),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      started_(std::move(other.started_)),
      running_(other.running_) {
    // The moved-from object must not stop the capture in its destructor; that duty has passed to
    // the new one.
    other.running_ = false;
}

Capture::~Capture() {
    stop();
}

void Capture::stop() {
    if (!running_) return;
    // Cleared before the script runs, so a second call does nothing, such as the destructor's
    // after an explicit stop().
    running_ = false;
    runHostCommand({(e2eDir() / "capture.sh").string(), "stop", name_}, environment_, folder_,
                   kStopLimit);
}

}  // namespace onu::testbed
