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

#include "onu/testing/host_tools.h"
#include "onu/testing/temp_root.h"
#include "parse_support.h"
#include "sip_test_support.h"
#include "sipcore/serializer.h"
#include "sipcore/single_headers.h"

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One packet of a text2pcap hex dump.
void appendHexPacket(std::string& dump, const std::string& bytes) {
    char line[32];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
            std::snprintf(line, sizeof line, "%s%06zx", i == 0 ? "" : "\n", i);
            dump += line;
        }
        std::snprintf(line, sizeof line, " %02x", static_cast<unsigned char>(bytes[i]));
        dump += line;
    }
    dump += "\n";
}

TEST(SipTshark, SerializedMessagesDecodeCleanly) {
    ONU_NEED(onu::testing::missingTools({"tshark", "text2pcap"}));
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(ONU_SOURCE_DIR "/voip/sipcore/tests/messages"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 30u);

    std::string dump;
    std::vector<std::string> expected;
    for (const auto& file : files) {
        int status = 0;
        auto m = sipc_test::parse(readFile(file), &status);
        ASSERT_EQ(status, 0) << file;
        sipc_test::OwnedText text;
        std::size_t length = 0;
        ASSERT_EQ(sipc_message_format(m.get(), text.out(), &length), 0) << file;
        appendHexPacket(dump, std::string(text.get(), length));
        sipc_test::OwnedText callId, cseq;
        ASSERT_EQ(sipc_call_id_format(m->call_id, callId.out()), 0);
        ASSERT_EQ(sipc_cseq_format(m->cseq, cseq.out()), 0);
        expected.push_back((m->method ? std::string(m->method) : "") + "|" +
                           (m->status ? std::to_string(m->status) : "") + "|" + callId.str() + "|" +
                           cseq.str());
    }
    onu::testing::TempDir dir;
    {
        std::ofstream out(dir / "messages.txt");
        out << dump;
    }
    const std::string pcap = (dir / "messages.pcap").string();
    run("text2pcap -q -u 5060,5060 " + (dir / "messages.txt").string() + " " + pcap +
        " 2>/dev/null");
    ASSERT_TRUE(std::filesystem::exists(pcap));

    EXPECT_EQ(run("tshark -n -r " + pcap + " -Y _ws.malformed 2>/dev/null"), "");
    std::string fields = run("tshark -n -r " + pcap +
                             " -T fields -E separator='|' -e sip.Method -e sip.Status-Code "
                             "-e sip.Call-ID -e sip.CSeq 2>/dev/null");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = fields.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(fields.substr(start, end - start));
    ASSERT_EQ(lines.size(), expected.size()) << fields;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << files[i].filename();
}

}  // namespace
