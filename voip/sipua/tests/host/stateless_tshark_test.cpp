// The stateless answers to requests the layer cannot take in decode in tshark without a
// malformed mark, with the status and the Call-ID and CSeq of their requests. Needs
// tshark and text2pcap on the host.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/tshark_capture.h"
#include "sipua/sua_stateless.h"

namespace {

// The number n goes into the branch, the tag, the Call-ID and the CSeq, so that an answer can be
// traced to its request. The CSeq is folded over two lines and the second Via uses the compact
// name, so the answer has to be built from headers in less common forms.
std::string request(const std::string& startLine, int n, const std::string& method) {
    return startLine + "\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK-bad-" +
           std::to_string(n) +
           "\r\nv: SIP/2.0/UDP 192.0.2.9;branch=z9hG4bK-proxy\r\n"
           "From: \"Torture\" <sip:peer@192.0.2.10>;tag=t" +
           std::to_string(n) + "\r\nTo: <sip:unit@192.0.2.20>\r\nCall-ID: bad-" +
           std::to_string(n) + "@192.0.2.10\r\nCSeq: " + std::to_string(n) + "\r\n " + method +
           "\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

TEST(SuaStatelessOnTheWire, AnswersDecodeCleanly) {
    ONU_NEED(tshark_capture::missing());
    struct Case {
        std::string startLine;
        std::string method;
        int status;
        const char* reason;
    };
    // Each start line is broken in one way: brackets around the URI, a user part of 90 characters,
    // an unknown scheme, version 7.0. Status and reason are handed to the function, so the test
    // covers how the answer is written and not how the fault is recognised.
    const Case cases[] = {
        {"INVITE <sip:unit@192.0.2.20> SIP/2.0", "INVITE", 400, "Bad Request-URI"},
        {"INVITE sip:" + std::string(90, 'u') + "@192.0.2.20 SIP/2.0", "INVITE", 414,
         "Request-URI Too Large"},
        {"OPTIONS nobodyKnowsThisScheme:totallyopaquecontent SIP/2.0", "OPTIONS", 416,
         "Unsupported Uri Scheme"},
        {"INVITE sip:unit@192.0.2.20 SIP/7.0", "INVITE", 505, "SIP Version not supported"},
    };
    std::vector<std::string> packets, expected;
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        packets.push_back(
            sua_stateless_answer_text(request(c.startLine, n, c.method), c.status, c.reason));
        ASSERT_FALSE(packets.back().empty()) << c.startLine;
        expected.push_back(std::to_string(c.status) + "|bad-" + std::to_string(n) + "@192.0.2.10|" +
                           std::to_string(n) + " " + c.method);
    }
    const tshark_capture::Capture capture(packets);
    ASSERT_TRUE(capture.made());
    EXPECT_EQ(capture.malformed(), "");
    // The separator and the field order must match the expected strings built above.
    std::stringstream lines(
        capture.read({"-T", "fields", "-E", "separator=|", "-e", "sip.Status-Code", "-e",
                      "sip.Call-ID", "-e", "sip.CSeq"}));
    std::string line;
    // Answers are compared by position, as the packets were added in the order of the cases.
    for (const auto& want : expected) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, want);
    }
}

}  // namespace
