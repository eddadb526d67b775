// The line's offers and answers on the wire: INVITEs and 200s carrying them, turned into a
// capture by text2pcap, decode in tshark without a malformed mark.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "line_fixture.h"
#include "onu/testing/program_run.h"
#include "onu/testing/temp_root.h"

namespace {

using phonecore::testing::TestLine;

// Wraps SDP made by the line itself, two offers and one answer, in SIP messages, dumps them as hex
// text and has text2pcap turn that into a capture. tshark then reads the capture twice: one filter
// must match nothing, the other must print a row for each of the three messages. Both programs are
// looked up in PATH first; without them the test skips, or fails where CI is "true".
std::string findTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// The number n goes into branch, tag and Call-ID, so the messages of one capture belong to
// separate dialogs. Content-Length is the body's size in bytes, which must match for the SDP to be
// decoded whole.
std::string sipMessage(const std::string& startLine, int n, const std::string& body) {
    return startLine + "\r\nVia: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK-offer-" +
           std::to_string(n) + "\r\nFrom: <sip:1001@192.0.2.1>;tag=" + std::to_string(n) +
           "\r\nTo: <sip:2001@198.51.100.7>\r\nCall-ID: offer-" + std::to_string(n) +
           "@192.0.2.1\r\nCSeq: 1 INVITE\r\nContact: <sip:1001@192.0.2.1:5060>\r\n"
           "Content-Type: application/sdp\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Offsets start again at 000000 for each packet, which is how text2pcap tells where a new one
// begins. An 18-byte packet gives a row 000000 with 16 bytes and a row 000010 with 2.
std::string hexDump(const std::vector<std::string>& packets) {
    std::string out;
    char text[24];
    for (const std::string& packet : packets) {
        for (size_t i = 0; i < packet.size(); ++i) {
            if (i % 16 == 0) {
                snprintf(text, sizeof text, "%s%06zx", i ? "\n" : "", i);
                out += text;
            }
            // Without the cast a byte above 7f could be sign-extended and print as ffffffe9
            // instead of e9.
            snprintf(text, sizeof text, " %02x", static_cast<unsigned char>(packet[i]));
            out += text;
        }
        out += "\n";
    }
    return out;
}

TEST(SdpOnTheWire, OffersAndAnswersDecodeWithoutMalformedMarks) {
    const std::string text2pcap = findTool("text2pcap");
    const std::string tshark = findTool("tshark");
    if (text2pcap.empty() || tshark.empty()) {
        const char* ci = std::getenv("CI");
        // A skipped test does not fail a run, so on CI a missing tool has to be an error.
        if (ci && std::string(ci) == "true") FAIL() << "text2pcap or tshark missing";
        GTEST_SKIP() << "text2pcap or tshark missing";
    }

    std::vector<std::string> packets;
    {
        TestLine line({8, 0, 18});
        packets.push_back(sipMessage("INVITE sip:2001@198.51.100.7 SIP/2.0", 0,
                                     sdp_context_make_offer(line.call.sdpctx)));
    }
    {
        TestLine line({121, 97, 112, 125, 0}, 0, 1);
        // These settings have to be in place before the offer is made. 121 and 0 are also in the
        // payload list above, while 98 comes only from vbd_pt.
        line.lc.red_pt = 121;
        line.lc.red_primary_pt = 0;
        line.lc.ilbc_mode20 = 1;
        line.lc.wb_mode_set[0] = 2;
        line.lc.vbd_pt = 98;
        line.lc.vbd_codec = 8;
        packets.push_back(sipMessage("INVITE sip:2001@198.51.100.7 SIP/2.0", 1,
                                     sdp_context_make_offer(line.call.sdpctx)));
    }
    {
        TestLine line;
        line.lc.t38_enabled = 1;
        // Video comes before audio and a T.38 image follows, so the answer has to cover three
        // media lines in the offer's order, not just the audio.
        const std::string answer = line.answer(
            "v=0\r\no=peer 1 1 IN IP4 198.51.100.7\r\ns=-\r\nc=IN IP4 198.51.100.7\r\n"
            "t=0 0\r\nm=video 4002 RTP/AVP 31\r\nm=audio 4000 RTP/AVP 0 96\r\n"
            "a=rtpmap:96 telephone-event/8000\r\na=sendonly\r\nm=image 5000 udptl t38\r\n"
            "a=T38FaxVersion:0\r\n");
        packets.push_back(sipMessage("SIP/2.0 200 OK", 2, answer));
    }

    onu::testing::TempDir dir;
    const std::string dump = (dir / "messages.txt").string();
    const std::string capture = (dir / "messages.pcap").string();
    // The temporary stream closes at the end of this statement, so the dump is complete before
    // text2pcap reads it.
    std::ofstream(dump) << hexDump(packets);
    // The dump holds only SIP text; -u adds the UDP and IP headers, and port 5060 makes tshark
    // decode the payload as SIP.
    ASSERT_EQ(onu::testing::runProgram({text2pcap, "-q", "-u", "5060,5060", dump, capture},
                                       dir / "text2pcap")
                  .status,
              0);
    const auto malformed = onu::testing::runProgram(
        {tshark, "-n", "-r", capture, "-Y", "_ws.malformed || _ws.expert.severity >= warning"},
        dir / "malformed");
    // A tshark that fails may print nothing on its standard output either, so the empty output
    // counts only together with status 0.
    EXPECT_EQ(malformed.status, 0) << malformed.err;
    EXPECT_EQ(malformed.out, "");
    // Guards the check above: packets not decoded as SDP at all would raise no SDP marks. tshark
    // prints one summary line per matching packet, hence 3.
    const auto sdp =
        onu::testing::runProgram({tshark, "-n", "-r", capture, "-Y", "sdp"}, dir / "sdp");
    EXPECT_EQ(std::count(sdp.out.begin(), sdp.out.end(), '\n'), 3) << sdp.out;
}

}  // namespace
