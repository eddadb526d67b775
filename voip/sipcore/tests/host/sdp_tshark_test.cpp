// Written descriptions on the wire: INVITEs carrying them, turned into a capture by
// text2pcap, must decode in tshark without a malformed packet and with the m=, c=, o= and
// a= values of the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/tshark_capture.h"
#include "onu/testing/child_process.h"
#include "onu/testing/temp_root.h"
#include "sdp_test_support.h"
#include "sipcore/sdp_accessors.h"
#include "sipcore/sdp_negotiation.h"

namespace {

using sdp_test::parse;
using sdp_test::written;

// Three descriptions are parsed and two of them edited in place; each is then written out as the
// body of an INVITE and also rendered from its record as one tab-separated line. The INVITEs
// become a capture, tshark prints one line per SDP packet, and the test compares those lines with
// the rendered ones in sending order. Column order, tab and bar must therefore agree between
// expectedFields, join and the tshark options. Edits have to come before both renderings, so that
// packet and expectation show the same state.
const std::string kOffer =
    "v=0\r\no=- 3799 3799 IN IP4 192.0.2.10\r\ns=call\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n"
    "m=audio 40000 RTP/AVP 0 8 18 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:18 G729/8000\r\na=fmtp:18 annexb=no\r\na=rtpmap:101 telephone-event/8000\r\n"
    "a=fmtp:101 0-15\r\na=ptime:20\r\na=sendrecv\r\n";
// Has what kOffer lacks: an attribute ahead of the first m= line, c= lines inside the media, a
// port count (30002/2) and a second stream whose direction differs from the session's.
const std::string kGateway =
    "v=0\r\no=gw 1 2 IN IP4 198.51.100.20\r\ns=-\r\nc=IN IP4 198.51.100.20\r\nt=0 0\r\n"
    "a=sendrecv\r\nm=audio 30000 RTP/AVP 8 101\r\nc=IN IP4 198.51.100.21\r\nb=AS:64\r\n"
    "a=rtpmap:8 PCMA/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
    "m=audio 30002/2 RTP/AVP 0\r\nc=IN IP4 198.51.100.22\r\na=inactive\r\n";

// An INVITE around the body, as the user-agent layer sends one.
std::string invite(int n, const std::string& body) {
    return "INVITE sip:2001@192.0.2.20 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK-sdp-" +
           std::to_string(n) +
           "\r\nMax-Forwards: 70\r\nFrom: <sip:1001@192.0.2.10>;tag=" + std::to_string(n) +
           "\r\nTo: <sip:2001@192.0.2.20>\r\nCall-ID: sdp-" + std::to_string(n) +
           "@192.0.2.10\r\nCSeq: 1 INVITE\r\nContact: <sip:1001@192.0.2.10:5060>\r\n"
           "Content-Type: application/sdp\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    // The bar matches tshark's aggregator option. An empty list gives "", the same as the blank
    // column tshark prints for an absent field.
    for (const auto& part : parts) out += (out.empty() ? "" : "|") + part;
    return out;
}

// The fields tshark shows for one description, in the order of the -e options below.
std::string expectedFields(const sdp_message_record* s) {
    std::vector<std::string> media, types, ports, protocols, addresses, session, attributes;
    // The session address precedes the media ones, as on the wire. A null cannot become a string,
    // so a description passed in needs a session-level c= line.
    addresses.push_back(sdp_message_connection_address_get(s, -1, 0));
    // Level -1 is the session part and 0 upwards are the m= sections, so one loop gathers the
    // attributes of both.
    for (int level = -1; sdp_message_beyond_media(s, level) == 0; ++level) {
        for (int i = 0; sdp_message_attribute_at(s, level, i) != nullptr; ++i) {
            // An attribute without a value is shown by its name alone: "sendrecv", but "ptime:20".
            const char* value = sdp_message_attribute_value_get(s, level, i);
            (level < 0 ? session : attributes)
                .push_back(std::string(sdp_message_attribute_name_get(s, level, i)) +
                           (value ? std::string(":") + value : ""));
        }
        // The session part has no m= line, and its address was added before the loop.
        if (level < 0) continue;
        std::string port = sdp_message_media_port_get(s, level);
        std::string line = std::string(sdp_message_media_type_get(s, level)) + " " + port;
        // The count belongs only to the full m= text: kGateway's second stream gives "audio
        // 30002/2 RTP/AVP 0" here but plain "30002" in the port column.
        if (const char* count = sdp_message_media_port_count_get(s, level))
            line += std::string("/") + count;
        line += std::string(" ") + sdp_message_media_proto_get(s, level);
        for (int i = 0; sdp_message_payload_at(s, level, i) != nullptr; ++i)
            line += std::string(" ") + sdp_message_payload_at(s, level, i);
        media.push_back(line);
        types.push_back(sdp_message_media_type_get(s, level));
        ports.push_back(port);
        protocols.push_back(sdp_message_media_proto_get(s, level));
        // A stream without its own c= line adds nothing, so kOffer yields the single address
        // 192.0.2.10.
        for (int i = 0; sdp_message_connection_at(s, level, i) != nullptr; ++i)
            addresses.push_back(sdp_message_connection_address_get(s, level, i));
    }
    std::string owner =
        std::string(sdp_message_origin_user_get(s)) + " " + sdp_message_origin_session_id_get(s) +
        " " + sdp_message_origin_session_version_get(s) + " " + sdp_message_origin_nettype_get(s) +
        " " + sdp_message_origin_addrtype_get(s) + " " + sdp_message_origin_address_get(s);
    return join(media) + "\t" + join(types) + "\t" + join(ports) + "\t" + join(protocols) + "\t" +
           join(addresses) + "\t" + owner + "\t" + join(session) + "\t" + join(attributes);
}

TEST(SdpOnTheWire, TsharkDecodesWrittenDescriptions) {
    ONU_NEED(tshark_capture::missing());

    // The offer as written, rewritten for fax, and a gateway's answer put on hold.
    std::vector<sdp_test::SdpPtr> descriptions;
    descriptions.push_back(parse(kOffer).sdp);
    // Parsed a second time because the fax rewrite changes the record in place, and the first one
    // must stay as offered.
    descriptions.push_back(parse(kOffer).sdp);
    ASSERT_EQ(sipc_negotiation_sdp_message_put_on_fax(descriptions.back().get(), 5004, 0), 0);
    descriptions.push_back(parse(kGateway).sdp);
    ASSERT_EQ(sipc_negotiation_sdp_message_put_on_hold(descriptions.back().get(), 1), 0);

    std::vector<std::string> packets, expected;
    for (const auto& sdp : descriptions) {
        ASSERT_NE(sdp, nullptr);
        // The size before the append numbers the packets 0, 1, 2.
        packets.push_back(invite(static_cast<int>(packets.size()), written(sdp.get())));
        expected.push_back(expectedFields(sdp.get()));
    }

    const tshark_capture::Capture capture(packets);
    ASSERT_TRUE(capture.made());
    EXPECT_EQ(capture.malformed(), "");
    // Occurrence "a" prints every value of a repeated field, and tab is tshark's default column
    // separator. The -e options must keep the column order of expectedFields.
    const std::string fields = capture.read({"-Y", "sdp",
                                             "-T", "fields",
                                             "-E", "occurrence=a",
                                             "-E", "aggregator=|",
                                             "-e", "sdp.media",
                                             "-e", "sdp.media.media",
                                             "-e", "sdp.media.port",
                                             "-e", "sdp.media.proto",
                                             "-e", "sdp.connection_info.address",
                                             "-e", "sdp.owner",
                                             "-e", "sdp.session_attr",
                                             "-e", "sdp.media_attr"});
    std::stringstream lines(fields);
    std::string line;
    for (const auto& want : expected) {
        ASSERT_TRUE(std::getline(lines, line)) << "fewer SDP packets than sent";
        EXPECT_EQ(line, want);
    }
    // Once each expected line is consumed, another successful read would mean an extra SDP packet.
    EXPECT_FALSE(std::getline(lines, line)) << "more SDP packets than sent: " << line;
}

}  // namespace
