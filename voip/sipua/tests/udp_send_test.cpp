// The UDP transport's send path on the wire: the outbound override, a preloaded Route,
// Contacts rewritten for the public contact, and the public port learnt from rport.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_message_api.h"
#include "sipua/sua_resolver.h"
#include "sipua/sua_tl.h"
#include "sipua/sua_utils.h"
#include "sua_test_support.h"

namespace {

using sua_test::header;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;

// Each test gets its own listening layer and its own peer socket, which stands for the far end.
// message() builds, changes and posts one request, and the test then reads the raw datagram at the
// peer, so the checks are on what went out and not on the layer's own records.
class SuaUdpSend : public ::testing::Test {
  protected:
    SuaUdpSend() { layer_.listen(); }

    // Sends a MESSAGE to `to`, changed by `adjust` before it goes.
    template <typename Adjust>
    void message(const std::string& to, Adjust adjust) {
        // Held from building to posting, so the layer's other threads never see a half-adjusted
        // request. It is released on return, so the tests wait for the datagram without it.
        Locked lock;
        sipc_message_record* request = nullptr;
        // A failed ASSERT returns only from this helper, not from the test. The test then goes on
        // and stops at its own check of the received datagram.
        ASSERT_EQ(sua_message_make_request(&request, "MESSAGE", to.c_str(),
                                           "<sip:1001@voip.example>", ""),
                  0);
        adjust(request);
        ASSERT_EQ(sua_message_post_request(request), 0);
    }

    Layer layer_;
    Peer peer_;
};

TEST_F(SuaUdpSend, OutboundAddressWinsOverTheRequestUri) {
    message("<sip:2002@192.0.2.99:5099>", [this](sipc_message_record* request) {
        sipc_message_outbound_set(request, "127.0.0.1", peer_.port());
    });
    const auto got = peer_.receiveStarting("MESSAGE ");
    ASSERT_TRUE(got);
    EXPECT_EQ(sua_test::firstLine(*got), "MESSAGE sip:2002@192.0.2.99:5099 SIP/2.0");
}

// A destination given by name: the name's look-up runs off the layer's path, the first
// send waits for it, and the transaction's retransmission carries the request once the
// name resolves.
TEST_F(SuaUdpSend, RequestToANameGoesOutOnceTheNameResolves) {
    // Drops answers left by earlier tests; with localhost already known, the first send would not
    // have to wait.
    sua_resolver_forget();
    message("<sip:2002@localhost:" + std::to_string(peer_.port()) + ">",
            [](sipc_message_record*) {});
    const auto got = peer_.receiveStarting("MESSAGE ", std::chrono::seconds(10));
    ASSERT_TRUE(got);
    EXPECT_EQ(sua_test::firstLine(*got),
              "MESSAGE sip:2002@localhost:" + std::to_string(peer_.port()) + " SIP/2.0");
}

TEST_F(SuaUdpSend, PreloadedRouteLeavesTheInitialRequestButStaysInTheMessage) {
    const std::string route = "<sip:127.0.0.1:" + std::to_string(peer_.port()) + ";lr>";
    sipc_message_record* kept = nullptr;
    message("<sip:2002@192.0.2.99>", [&](sipc_message_record* request) {
        sipc_message_add_route(request, route.c_str());
        // The record is read again after posting, so the test relies on the layer still holding
        // it. The peer never answers this request.
        kept = request;
    });
    const auto got = peer_.receiveStarting("MESSAGE ");
    ASSERT_TRUE(got);
    EXPECT_EQ(header(*got, "Route"), std::nullopt);
    Locked lock;
    EXPECT_EQ(sipc_list_count(&kept->route_list), 1);
}

// Behind an outbound proxy the first Route is left out only when it names that proxy (the
// hop itself) or routes strictly; a preloaded loose route set, such as a registrar's
// Service-Route, reaches the wire whole and in order.
TEST_F(SuaUdpSend, PreloadedRoutesBehindAnOutboundProxyReachTheWire) {
    const std::string hop = "<sip:127.0.0.1:" + std::to_string(peer_.port()) + ";lr>";
    const struct {
        std::vector<std::string> routes;
        std::vector<std::string> wire;
    } rows[] = {
        {{"<sip:edge.test;lr>", "<sip:core.test;lr>"},
         {"<sip:edge.test;lr>", "<sip:core.test;lr>"}},
        {{hop, "<sip:core.test;lr>"}, {"<sip:core.test;lr>"}},
        {{"<sip:edge.test>", "<sip:core.test;lr>"}, {"<sip:core.test;lr>"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.routes.front());
        message("<sip:2002@192.0.2.99>", [&](sipc_message_record* request) {
            for (const std::string& route : row.routes)
                sipc_message_add_route(request, route.c_str());
            // All rows go to the peer through this override, so edge.test and core.test are never
            // needed as real hosts.
            sipc_message_outbound_set(request, "127.0.0.1", peer_.port());
        });
        const auto got = peer_.receiveStarting("MESSAGE ");
        ASSERT_TRUE(got);
        // Collects the Route values in wire order. getline splits at the line feed, the carriage
        // return is cut off, and substr(7) skips the seven characters of "Route: ". Comparing
        // whole vectors then catches a missing, extra or swapped route.
        std::vector<std::string> wire;
        std::istringstream lines(*got);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("Route: ", 0) == 0) wire.push_back(line.substr(7));
        }
        EXPECT_EQ(wire, row.wire) << *got;
    }
}

TEST_F(SuaUdpSend, ContactsTakeThePublicPort) {
    sua_set_public_contact("127.0.0.2", 5062, 0);
    const std::string to = "<sip:2002@" + peer_.hostPort() + ">";
    message(to, [](sipc_message_record* request) {
        sipc_message_add_contact(request, "<sip:1001@192.168.1.5:5060>");
        sipc_message_add_contact(request, "<sip:1002@192.168.1.5>");
    });
    const auto got = peer_.receiveStarting("MESSAGE ");
    ASSERT_TRUE(got);
    EXPECT_NE(got->find("Contact: <sip:1001@192.168.1.5:5062>"), std::string::npos) << *got;
    EXPECT_NE(got->find("<sip:1002@192.168.1.5>"), std::string::npos) << *got;
}

TEST_F(SuaUdpSend, RportOfAnAnswerTeachesThePublicPortAndTheNatAddress) {
    int on = 1;
    sua_option_set(2, &on, 0);
    const std::string to = "<sip:2002@" + peer_.hostPort() + ">";
    message(to, [](sipc_message_record*) {});
    const auto sent = peer_.receiveStarting("MESSAGE ");
    ASSERT_TRUE(sent);
    std::string via = *header(*sent, "Via");
    // Fills in the bare rport as a server behind the NAT would: the six characters of ";rport"
    // give way to the port and address checked below. Without an rport in the Via, find gives npos
    // and replace throws.
    via.replace(via.find(";rport"), 6, ";rport=6000;received=203.0.113.5");
    // Via, From, Call-ID and CSeq are echoed from the request because a response is matched to its
    // transaction by the Via branch and the CSeq method. The To gains the tag that the answering
    // side adds.
    peer_.send("SIP/2.0 200 OK\nVia: " + via + "\nFrom: " + *header(*sent, "From") + "\nTo: " +
                   *header(*sent, "To") + ";tag=p\nCall-ID: " + *header(*sent, "Call-ID") +
                   "\nCSeq: " + *header(*sent, "CSeq") + "\nContent-Length: 0\n\n",
               layer_.port());
    // The event shows that the answer has been handled, so the learnt values can be read. The lock
    // is taken only after this wait.
    sua_test::EventGuard answered{sua_test::waitEvent(SUA_OUTSIDE_REQUEST_2XX)};
    ASSERT_NE(answered.event, nullptr);
    Locked lock;
    char address[64];
    char port[12];
    sua_tl_udp.get_public_contact(address, sizeof address, port, sizeof port, 0);
    EXPECT_STREQ(port, "6000");
    // voip.example is the host of the From address that message() uses. The learnt port shows up
    // twice, as text from the transport and as a number in the account.
    const sua_account_entry* account = sua_account_match("voip.example");
    ASSERT_NE(account, nullptr);
    EXPECT_STREQ(account->nat_address, "203.0.113.5");
    EXPECT_EQ(account->nat_port, 6000);
}

}  // namespace
