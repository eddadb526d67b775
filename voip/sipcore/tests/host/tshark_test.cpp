// The serialized typical messages decode in tshark without a malformed mark, and the
// method, status, Call-ID and CSeq tshark reads equal the record's. Needs tshark and
// text2pcap on the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/tshark_capture.h"
#include "onu/testing/temp_root.h"
#include "parse_support.h"
#include "sip_test_support.h"
#include "sipcore/serializer.h"
#include "sipcore/single_headers.h"

namespace {

// Each message file is parsed and serialized again; the text becomes a packet, and the record
// gives a line of method, status, Call-ID and CSeq. tshark prints the same four columns for the
// capture, and the lines are matched by position, so files, packets and expected lines must keep
// one order.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SipTshark, SerializedMessagesDecodeCleanly) {
    ONU_NEED(tshark_capture::missing());
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(ONU_SOURCE_DIR "/voip/sipcore/tests/messages"))
        files.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes packet numbers repeatable between
    // runs.
    std::sort(files.begin(), files.end());
    // Without a minimum, an empty folder would pass with nothing compared.
    ASSERT_GE(files.size(), 30u);

    std::vector<std::string> packets, expected;
    for (const auto& file : files) {
        int status = 0;
        auto m = sipc_test::parse(readFile(file), &status);
        ASSERT_EQ(status, 0) << file;
        sipc_test::OwnedText text;
        std::size_t length = 0;
        ASSERT_EQ(sipc_message_format(m.get(), text.out(), &length), 0) << file;
        // Built from pointer and length, so a zero byte in a body would not cut the packet short.
        packets.emplace_back(text.get(), length);
        sipc_test::OwnedText callId, cseq;
        ASSERT_EQ(sipc_call_id_format(m->call_id, callId.out()), 0);
        ASSERT_EQ(sipc_cseq_format(m->cseq, cseq.out()), 0);
        // An unset method or a zero status leaves its column blank: INVITE with status 0 starts
        // "INVITE||", status 200 without a method starts "|200|".
        expected.push_back((m->method ? std::string(m->method) : "") + "|" +
                           (m->status ? std::to_string(m->status) : "") + "|" + callId.str() + "|" +
                           cseq.str());
    }
    const tshark_capture::Capture capture(packets);
    ASSERT_TRUE(capture.made());
    EXPECT_EQ(capture.malformed(), "");
    // No display filter is given, so a packet not decoded as SIP still prints a line and the
    // positions hold.
    const std::string fields =
        capture.read({"-T", "fields", "-E", "separator=|", "-e", "sip.Method", "-e",
                      "sip.Status-Code", "-e", "sip.Call-ID", "-e", "sip.CSeq"});
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = fields.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(fields.substr(start, end - start));
    // Must stop on a mismatch, because the loop below indexes lines, expected and files alike.
    ASSERT_EQ(lines.size(), expected.size()) << fields;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << files[i].filename();
}

}  // namespace
