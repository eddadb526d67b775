// Test support: captures (capture.sh, dumpcap) and what tshark shows of them: the SIP ladder and
// the RTP streams (ladder.sh).
//
//   onu::testbed::Capture wire(bed, "call");           // the bed's bridge
//   ... the call ...
//   wire.stop();
//   for (const auto& row : wire.ladder()) ...          // row.src, row.dst, row.what, ...
//
//   auto host = onu::testbed::Capture::onHost(dir, "any", "leak", "net 198.51.100.0/24");
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "onu/testbed/bed.h"
#include "onu/testbed/host_command.h"

namespace onu::testbed {

// One SIP message of a capture.
struct LadderRow {
    std::string src, dst;
    std::string what;    // the method of a request, the status code of a response
    std::string cseq;    // "2 INVITE"
    std::string media;   // the SDP m= lines, ";"-separated
    std::string branch;  // of the top Via
};

// One RTP stream of a capture (recognised from the SDP it carries).
struct RtpStream {
    std::string src, dst;  // address:port
    std::string ssrc;
    std::string payload;  // "g711U", "g711A", ...
    long packets = 0;
    long lost = 0;
};

std::vector<LadderRow> ladder(const std::filesystem::path& pcap);
std::vector<RtpStream> rtpStreams(const std::filesystem::path& pcap);
// `rows` without the retransmissions: the first row of each message sent again (the same
// source, destination, method or status, CSeq and branch). Counts of requests and answers
// that are not about retransmission go by these, as a busy machine may make any
// transaction send again.
std::vector<LadderRow> onePerTransaction(const std::vector<LadderRow>& rows);
// The ladder as text, one message a line, for failure messages.
std::string ladderText(const std::vector<LadderRow>& rows);
// The number of packets in a capture file.
long packetCount(const std::filesystem::path& pcap);

class Capture {
  public:
    // A capture on the bed's bridge, into <run>/<name>.pcap; `filter` a capture filter.
    Capture(const Bed& bed, const std::string& name, const std::string& filter = {});
    // A capture in the host's own namespace on `interface`, into <folder>/<name>.pcap.
    static Capture onHost(const std::filesystem::path& folder, const std::string& interface,
                          const std::string& name, const std::string& filter = {});
    // A capture in namespace `ns` on `interface`.
    Capture(const std::string& ns, const std::string& interface,
            const std::filesystem::path& folder, const std::string& name,
            const std::string& filter = {});
    ~Capture();
    Capture(Capture&& other) noexcept;
    Capture& operator=(Capture&&) = delete;
    Capture(const Capture&) = delete;

    // How the start went: ok() once packets are taken; otherwise its err says which
    // interface did not start within 60 s and what the capturing program printed.
    const CommandRun& started() const { return started_; }
    // Ends the capture once everything that came before is written; the file is complete
    // when it returns.
    void stop();
    std::filesystem::path pcap() const { return folder_ / (name_ + ".pcap"); }
    std::vector<LadderRow> ladder() const { return onu::testbed::ladder(pcap()); }
    std::vector<RtpStream> rtpStreams() const { return onu::testbed::rtpStreams(pcap()); }

  private:
    Environment environment_;
    std::filesystem::path folder_;
    std::string name_;
    CommandRun started_;
    bool running_ = false;
};

}  // namespace onu::testbed
