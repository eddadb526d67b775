// SIP texts decoded by tshark, for host tests: the packets become a capture through
// text2pcap (UDP port 5060 both ways) and tshark reads it back. Needs both tools.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "onu/testing/child_process.h"
#include "onu/testing/host_tools.h"
#include "onu/testing/temp_root.h"

namespace tshark_capture {

using onu::testing::findTool;

// "" when tshark and text2pcap are there, else what is missing (for ONU_NEED, which skips
// the test outside CI and fails it under CI).
inline std::string missing() {
    return onu::testing::missingTools({"tshark", "text2pcap"});
}

// The text2pcap input: each packet as offset-numbered hex lines.
inline std::string hexDump(const std::vector<std::string>& packets) {
    std::string out;
    char line[24];
    for (const auto& packet : packets) {
        for (std::size_t i = 0; i < packet.size(); ++i) {
            if (i % 16 == 0) {
                std::snprintf(line, sizeof line, "%s%06zx", i ? "\n" : "", i);
                out += line;
            }
            std::snprintf(line, sizeof line, " %02x", static_cast<unsigned char>(packet[i]));
            out += line;
        }
        out += "\n";
    }
    return out;
}

// A capture of the packets in a folder that lives as long as the object.
class Capture {
  public:
    explicit Capture(const std::vector<std::string>& packets) {
        const std::filesystem::path dump = dir_ / "packets.txt";
        std::ofstream(dump) << hexDump(packets);
        path_ = (dir_ / "packets.pcap").string();
        onu::testing::runProgram(
            {findTool("text2pcap"), "-q", "-u", "5060,5060", dump.string(), path_});
    }
    const std::string& path() const { return path_; }
    bool made() const { return std::filesystem::exists(path_); }
    // tshark's standard output for the capture with the extra arguments.
    std::string read(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv{findTool("tshark"), "-n", "-r", path_};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return onu::testing::runProgram(argv).out;
    }
    // The packets tshark marks malformed ("" when none).
    std::string malformed() const { return read({"-Y", "_ws.malformed"}); }

  private:
    onu::testing::TempDir dir_;
    std::string path_;
};

}  // namespace tshark_capture
