// The layer's context: defaults, the option table, the User-Agent text, listeners and
// the stop.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "sipua/sua.h"
#include "sipua/sua_tl.h"
#include "sua_test_support.h"

namespace {

using sua_test::Layer;

// Exercises the layer's global state through its public calls and reads the result straight from
// the global sua record and the log. Tests that touch that state first construct a Layer, and the
// first test shows what a fresh one leaves in the record. The later tests change options, open
// listeners or quit, and compare fields and return codes, where a negative code means the request
// was refused. The private address check at the end needs no Layer.
TEST(SuaContext, InitSetsTheDefaults) {
    Layer layer;
    EXPECT_EQ(sua.dscp, 26);
    EXPECT_EQ(sua.use_rport, 1);
    EXPECT_EQ(sua.dns_capabilities, 2);
    EXPECT_EQ(sua.keep_alive, 0);
    EXPECT_STREQ(sua.event_package, "dialog");
    EXPECT_STREQ(sua.user_agent, "sua/1.0");
    EXPECT_STREQ(sua.ipv4_for_gateway[0], "127.0.0.1");
    EXPECT_STREQ(sua.ipv6_for_gateway[0], SUA_DEFAULT_IPV6_GATEWAY);
    EXPECT_EQ(sua.listen_socket[0], -1);
    EXPECT_EQ(sua.stop, SUA_RUNNING);
}

TEST(SuaContext, UserAgentGetsTheVendorText) {
    Layer layer;
    sua_store_user_agent("sip phone");
    EXPECT_STREQ(sua.user_agent, "sip phone (DIZ-ere-D11448)");
}

TEST(SuaContext, OptionTable) {
    Layer layer;
    struct IntRow {
        int option;
        // A pointer to member lets one loop write through the option number and read back the
        // field it should reach.
        int sua_context::*field;
    };
    const IntRow ints[] = {{1, &sua_context::keep_alive}, {2, &sua_context::learn_port},
                           {3, &sua_context::http_port},  {6, &sua_context::dontsend_101},
                           {7, &sua_context::use_rport},  {14, &sua_context::dns_capabilities},
                           {15, &sua_context::dscp},      {16, &sua_context::socket_priority}};
    for (const IntRow& row : ints) {
        // Each option gets its own value, 41 for option 1 up to 56 for option 16, so a write that
        // lands in another row's field shows up.
        int value = 40 + row.option;
        EXPECT_EQ(sua_option_set(row.option, &value, 0), 0) << row.option;
        EXPECT_EQ(sua.*(row.field), value) << row.option;
    }
    char proxy[] = "proxy.example";
    EXPECT_EQ(sua_option_set(4, proxy, 0), 0);
    EXPECT_STREQ(sua.http_proxy, "proxy.example");
    char empty[] = "";
    EXPECT_EQ(sua_option_set(4, empty, 0), 0);
    EXPECT_STREQ(sua.http_proxy, "");
    char gateway[] = "192.0.2.1";
    EXPECT_EQ(sua_option_set(8, gateway, 1), 0);
    EXPECT_STREQ(sua.ipv4_for_gateway[1], "192.0.2.1");
    EXPECT_EQ(sua_option_set(12, gateway, 2), -2);  // only interfaces 0 and 1
    std::string longText(400, 'x');
    EXPECT_EQ(sua_option_set(11, longText.data(), 0), 0);
    // The 400 characters are cut to 255 and the call still returns 0: an overlong text is
    // shortened, not refused.
    EXPECT_EQ(std::strlen(sua.event_package), 255u);
    int any = 1;
    // Numbers just below and just above the options used here are refused, and so is a null value
    // for a valid option.
    EXPECT_EQ(sua_option_set(0, &any, 0), -2);
    EXPECT_EQ(sua_option_set(17, &any, 0), -2);
    EXPECT_EQ(sua_option_set(1, nullptr, 0), -2);
}

TEST(SuaContext, SecondQuitOnlyLogs) {
    Layer layer;
    sua_quit();
    EXPECT_EQ(sua.stop, SUA_STOPPED);
    sua_quit();
    EXPECT_NE(layer.log().find("sua: already stopped!"), std::string::npos);
}

TEST(SuaContext, ListenerOnTheWildcardOpensAgainAndARealAddressRefusesASecond) {
    Layer layer;
    const int first = sua_open_listener(17, "0.0.0.0", 0, 2, 0, 0);
    ASSERT_GE(first, 0);
    EXPECT_GE(sua_open_listener(17, "0.0.0.0", 0, 2, 0, 0), 0);
    // A real address is still accepted while the earlier listeners are on the wildcard; from here
    // on a real address is held, so the same call again gives -3.
    EXPECT_GE(sua_open_listener(17, "127.0.0.2", 0, 2, 0, 0), 0);
    EXPECT_EQ(sua_open_listener(17, "127.0.0.2", 0, 2, 0, 0), -3);
    EXPECT_NE(layer.log().find("sua: already listening somewhere"), std::string::npos);
}

TEST(SuaContext, ListenerRefusesBadArguments) {
    Layer layer;
    EXPECT_EQ(sua_open_listener(132, "127.0.0.2", 0, 2, 0, 0), -2);
    EXPECT_EQ(sua_open_listener(17, "127.0.0.2", 0, 2, 1, 0), -2);
    EXPECT_EQ(sua_open_listener(17, "127.0.0.2", 0, 2, 0, 2), -2);
    // The refusals come before any thread is started, so bad arguments leave nothing to stop.
    EXPECT_EQ(sua.thread, nullptr);
}

TEST(SuaContext, Ipv6WildcardListener) {
    const int probe = socket(AF_INET6, SOCK_DGRAM, 0);
    if (probe < 0) GTEST_SKIP() << "no IPv6 here";
    close(probe);
    Layer layer;
    sua_set_ipv6_use(1);
    const int sock = sua_open_listener(17, nullptr, 0, 10, 0, 0);
    // Switched back before the assertion, because a failing ASSERT returns at once and would leave
    // IPv6 on for later tests.
    sua_set_ipv6_use(0);
    ASSERT_GE(sock, 0);
    EXPECT_STREQ(sua_tl_udp.itf_address[0], "::0");
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(bound.ss_family, AF_INET6);
}

TEST(SuaContext, InterfaceOfSocket) {
    Layer layer;
    const int sock = layer.listen();
    EXPECT_EQ(sua_itf_of_socket(sock), 0);
    EXPECT_EQ(sua_itf_of_socket(sock + 100), -1);
    EXPECT_EQ(sua_itf_of_socket(-1), -1);
    // The socket is still the same, but the lookup goes by the interface count and with zero finds
    // nothing.
    sua_set_itf_count(0);
    EXPECT_EQ(sua_itf_of_socket(sock), -1);
}

TEST(SuaContext, PrivateAddresses) {
    const struct {
        const char* text;
        bool isPrivate;
    } rows[] = {{"192.168.1.2", true}, {"10.1.2.3", true},    {"172.16.0.1", true},
                {"172.31.9.9", true},  {"172.32.0.1", false}, {"169.254.3.3", true},
                {"8.8.8.8", false},    {"172.1.0.1", false}};
    for (const auto& row : rows)
        EXPECT_EQ(sua_is_private_address(row.text) == 0, row.isPrivate) << row.text;
}

}  // namespace
