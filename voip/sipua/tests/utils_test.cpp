// Address and name utilities: the DNS cache and account tables, resolution through the
// cache, the interface address probe, the top Via's transport, NAPTR destinations and
// the credentials kept out of message traces.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "sipcore/alloc.h"
#include "sipua/sua.h"
#include "sipua/sua_resolver.h"
#include "sipua/sua_services.h"
#include "sipua/sua_utils.h"
#include "sua_test_support.h"

namespace {

using sua_test::Layer;

sua_dns_cache_entry dns(const char* host, const char* address) {
    sua_dns_cache_entry entry{};
    std::strcpy(entry.host, host);
    std::strcpy(entry.address, address);
    return entry;
}

// Resolves as the transports do and gives the first result as text. It reads that result as an
// IPv4 socket address, so it suits IPv4 answers only. Any nonzero return becomes "failed", which
// makes a mismatch readable in the test output.
std::string resolved(const char* host) {
    addrinfo* list = nullptr;
    if (sua_get_addrinfo(&list, host, 5060, IPPROTO_UDP) != 0) return "failed";
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(list);
    return text;
}

TEST(SuaDnsCache, EntriesMapNamesInTableOrder) {
    Layer layer;
    auto name = dns("registrar.example", "192.0.2.10");
    auto address = dns("192.0.2.10", "192.0.2.20");
    ASSERT_EQ(sua_option_set(9, &name, 0), 0);
    ASSERT_EQ(sua_option_set(9, &address, 0), 0);
    EXPECT_EQ(resolved("registrar.example"), "192.0.2.20");
    // In the other order the second mapping comes too late for the name.
    ASSERT_EQ(sua_option_set(10, name.host, 0), 0);
    // Both entries are deleted before they are added again, since setting a known host updates its
    // slot and would keep the old order.
    ASSERT_EQ(sua_option_set(10, address.host, 0), 0);
    ASSERT_EQ(sua_option_set(9, &address, 0), 0);
    ASSERT_EQ(sua_option_set(9, &name, 0), 0);
    EXPECT_EQ(resolved("registrar.example"), "192.0.2.10");
}

// Names are looked up off the caller's path: the first ask starts the look-up and is
// told to try again, later asks read the answer; an address is its own answer at once.
TEST(SuaNames, LookUpsNeverRunOnTheCallersThread) {
    std::string address;
    EXPECT_EQ(sua_resolve_name("192.0.2.7", AF_INET, &address), 0);
    EXPECT_EQ(address, "192.0.2.7");
    EXPECT_EQ(sua_resolve_name("2001:db8::1", AF_INET6, &address), 0);
    EXPECT_EQ(address, "2001:db8::1");
    EXPECT_EQ(sua_resolve_name("", AF_INET, &address), -2);
    // Makes the next ask a first one whatever ran before; a remembered localhost would be answered
    // at once instead of being reported as pending.
    sua_resolver_forget();
    address.clear();
    EXPECT_EQ(sua_resolve_name("LocalHost", AF_INET, &address), SUA_NAME_PENDING);
    EXPECT_TRUE(address.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int found = SUA_NAME_PENDING;
    // Stops at an answer, a failure or ten seconds, whichever comes first, so a failed look-up is
    // reported at once by the check below.
    while (found == SUA_NAME_PENDING && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        found = sua_resolve_name("localhost", AF_INET, &address);
    }
    ASSERT_EQ(found, 0);
    EXPECT_EQ(address, "127.0.0.1");
    // As the transports ask: the same answer, with the port.
    Layer layer;
    // resolved() asks just once, so it counts on the answer that the loop above waited for.
    EXPECT_EQ(resolved("localhost"), "127.0.0.1");
}

// One option serves three purposes: a record with an address adds a host or updates it, and one
// with an empty address asks for it. A second option deletes by host name.
TEST(SuaDnsCache, AddUpdateQueryDeleteAndFull) {
    Layer layer;
    auto address = dns("192.0.2.10", "");
    EXPECT_EQ(sua_option_set(9, &address, 0), 0);  // an address needs no entry
    EXPECT_EQ(sua.dns_cache[0].host[0], '\0');
    auto entry = dns("proxy.example", "192.0.2.5");
    ASSERT_EQ(sua_option_set(9, &entry, 0), 0);
    // The empty address makes this a query, and the answer is written into the caller's own
    // record. The host is matched without regard to case.
    auto query = dns("PROXY.example", "");
    ASSERT_EQ(sua_option_set(9, &query, 0), 0);
    EXPECT_STREQ(query.address, "192.0.2.5");
    auto update = dns("proxy.example", "192.0.2.6");
    ASSERT_EQ(sua_option_set(9, &update, 0), 0);
    EXPECT_STREQ(sua.dns_cache[0].address, "192.0.2.6");
    char missing[] = "nowhere.example";
    EXPECT_EQ(sua_option_set(10, missing, 0), -1);
    char none[] = "";
    EXPECT_EQ(sua_option_set(10, none, 0), -2);
    // Starts at 1 because proxy.example already holds slot 0, so the loop fills the table exactly.
    // One more new host is then refused with -1.
    for (int i = 1; i < SUA_DNS_CACHE_ENTRIES; ++i) {
        auto more = dns(("host" + std::to_string(i)).c_str(), "192.0.2.1");
        ASSERT_EQ(sua_option_set(9, &more, 0), 0);
    }
    auto eleventh = dns("host11", "192.0.2.1");
    EXPECT_EQ(sua_option_set(9, &eleventh, 0), -1);
    addrinfo* list = nullptr;
    EXPECT_EQ(sua_get_addrinfo(&list, nullptr, 1, 17), -2);
    EXPECT_EQ(sua_get_addrinfo(&list, "h", -1, 17), -1);
}

// Entries are keyed by proxy. Setting a known proxy updates its slot, and an empty NAT address
// deletes it, which is why the same call succeeds once and then gives -2.
TEST(SuaAccounts, AddUpdateDeleteAndRefusals) {
    Layer layer;
    sua_account_entry account{};
    std::strcpy(account.proxy, "voip.example");
    std::strcpy(account.nat_address, "203.0.113.5");
    account.nat_port = 6000;
    ASSERT_EQ(sua_option_set(13, &account, 0), 0);
    // The host asked for may be longer than the stored proxy: sip.voip.example finds the entry for
    // voip.example.
    EXPECT_EQ(sua_account_match("sip.voip.example"), &sua.account_info[0]);
    EXPECT_EQ(sua_account_match("other.example"), nullptr);
    account.nat_port = 6001;
    ASSERT_EQ(sua_option_set(13, &account, 0), 0);
    EXPECT_EQ(sua.account_info[0].nat_port, 6001);
    account.nat_address[0] = '\0';
    ASSERT_EQ(sua_option_set(13, &account, 0), 0);  // deletes
    EXPECT_EQ(sua.account_info[0].proxy[0], '\0');
    EXPECT_EQ(sua_option_set(13, &account, 0), -2);  // nothing to add without an address
    sua_account_entry nameless{};
    EXPECT_EQ(sua_option_set(13, &nameless, 0), -2);
}

TEST(SuaAddress, ProbeFindsTheInterfaceAddress) {
    Layer layer;
    char address[64];
    // The default gateway text routes over the loopback.
    EXPECT_EQ(sua_guess_ip_for_via(2, address, sizeof address, 0), 0);
    EXPECT_STREQ(address, "127.0.0.1");
    // A listener bound to one address makes that the interface's address.
    layer.listen("127.0.0.2");
    EXPECT_EQ(sua_guess_ip_for_via(2, address, sizeof address, 0), 0);
    EXPECT_STREQ(address, "127.0.0.2");
    char unroutable[] = "not-an-address";
    sua_option_set(8, unroutable, 0);
    EXPECT_EQ(sua_guess_ip_for_via(2, address, sizeof address, 0), -10);
    EXPECT_STREQ(address, "127.0.0.1");
}

TEST(SuaAddress, VoipInterfaceAddress) {
    Layer layer;
    char address[128];
    EXPECT_EQ(qlx_get_localip_for_voip("", address), 0);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(qlx_get_localip_for_voip("lo", address), 0);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(qlx_get_localip_for_voip("nosuchif0", address), 0);
    EXPECT_STREQ(address, "127.0.0.1");
    sua_set_ipv6_use(1);
    EXPECT_EQ(qlx_get_localip_for_voip(nullptr, address), 0);
    EXPECT_STREQ(address, "fe80::1");
    EXPECT_EQ(qlx_get_localip_for_voip("nosuchif0", address), -1);
    sua_set_ipv6_use(0);
}

// The two Vias name different transports, so reading the wrong one would give 17 where 6 is
// expected. The transport text comes back as written, in lower case, while the protocol number is
// found whatever the case.
TEST(SuaVia, TransportOfTheTopVia) {
    sipc_message_record* message = sua_test::parse(
        "OPTIONS sip:a@192.0.2.1 SIP/2.0\n"
        "Via: SIP/2.0/tcp 192.0.2.2:5060;branch=z9hG4bK1\n"
        "Via: SIP/2.0/UDP 192.0.2.3:5060;branch=z9hG4bK2\n"
        "Call-ID: x\nCSeq: 1 OPTIONS\n\n");
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(sua_via_transport(message), "tcp");
    EXPECT_EQ(sua_via_protocol_number(message), 6);
    EXPECT_EQ(sua_via_set_transport(message, "UDP"), 0);
    EXPECT_EQ(sua_via_protocol_number(message), 17);
    sipc_message_destroy(message);
}

TEST(SuaNaptr, DestinationsThatWouldNeedALookup) {
    const struct {
        const char* text;
        int expected;
    } rows[] = {
        {"OPTIONS sip:a@proxy.example SIP/2.0\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\n\n", 0},
        {"OPTIONS sip:a@proxy.example:5070 SIP/2.0\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\n\n", -1},
        {"OPTIONS sip:a@192.0.2.1 SIP/2.0\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\n\n", -1},
        {"OPTIONS sip:a@192.0.2.1 SIP/2.0\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\n"
         "Route: <sip:edge.example;lr>\n\n",
         0},
        {"SIP/2.0 200 OK\nVia: SIP/2.0/UDP client.example:5060;branch=z9hG4bK1\n\n", 0},
        {"SIP/2.0 200 OK\nVia: SIP/2.0/UDP client.example;branch=z9hG4bK1\n\n", -1},
        {"OPTIONS sip:a@proxy.example SIP/2.0\n\n", -2},
    };
    for (const auto& row : rows) {
        sipc_message_record* message = sua_test::parse(row.text);
        ASSERT_NE(message, nullptr) << row.text;
        // Starts non-null on purpose, so the null check below shows that the call cleared it in
        // every row, including those that return an error.
        void* record = &message;
        EXPECT_EQ(sua_naptr_decide(message, &record), row.expected) << row.text;
        EXPECT_EQ(record, nullptr);
        sipc_message_destroy(message);
    }
}

TEST(SuaTraceText, CredentialsAreHiddenAndTheRestStays) {
    // Covers the awkward spellings: a lower-case name with a space before the colon, a value
    // folded onto a second line, and the header's name inside another header's value and in the
    // body.
    const std::string text =
        "INVITE sip:a@b SIP/2.0\r\n"
        "Authorization: Digest username=\"u\", response=\"secret1\"\r\n"
        "proxy-authorization : Digest username=\"u\",\r\n"
        " response=\"secret2\"\r\n"
        "Subject: Authorization: not a header\r\n"
        "\r\n"
        "Authorization: in the body stays\r\n";
    char* shown = sua_trace_text(text.data(), text.size());
    ASSERT_NE(shown, nullptr);
    const std::string out = shown;
    // The trace text is a new string owned by the caller; it is released once copied, and the
    // checks use the copy.
    sipc_mem_release(shown);
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;
    EXPECT_NE(out.find("Authorization: <hidden>\r\n"), std::string::npos);
    // The next header must follow directly, which shows that the folded line went with its header.
    // The name keeps its own case and spacing.
    EXPECT_NE(out.find("proxy-authorization : <hidden>\r\nSubject"), std::string::npos) << out;
    EXPECT_NE(out.find("Subject: Authorization: not a header"), std::string::npos);
    // The empty line ends the headers, so the same words after it are left alone.
    EXPECT_NE(out.find("\r\n\r\nAuthorization: in the body stays"), std::string::npos);
}

// The result is 505 characters long: 500 from the argument and five from the brackets, the bar and
// the number. It must come back whole, and the caller releases it.
TEST(SuaFormat, NewStringGrowsToFit) {
    const std::string big(500, 'z');
    char* text = sua_format_new_string("<%s|%d>", big.c_str(), 42);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "<" + big + "|42>");
    sipc_mem_release(text);
}

}  // namespace
