// Proxy configurations made from a line's proxy blocks: registrar, identity and outbound
// proxy by the block's settings; the line's list, default proxy and lookup; the account's
// credentials stored once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonecore/credentials.h"
#include "phonecore/proxies.h"
#include "phonecore_testing/whole_line.h"
#include "sipcore/alloc.h"

namespace {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using phonecore::testing::withSettings;

// Turns a null pointer into "(none)", because building a std::string from null is undefined. A
// field that was never set then fails the comparison with readable text instead of crashing the
// test.
std::string text(const char* value) {
    return value != nullptr ? value : "(none)";
}

// One row of the settings table: what is added to the common block, and the three texts the
// configuration must then hold.
struct BlockCase {
    const char* name;
    std::vector<std::string> settings;  // of line0.proxy0 unless they name another place
    std::string registrar;
    std::string identity;
    std::string outbound;  // "host:port", or "" for none
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyBlock : public testing::TestWithParam<BlockCase> {};

// Builds a whole line from the common block plus the row's settings and reads the configuration
// made for block 0. The closing checks hold for every row: the configuration keeps its block
// number and its 900 second period, and it starts without registering.
TEST_P(ProxyBlock, GivesRegistrarIdentityAndOutboundProxy) {
    const BlockCase& c = GetParam();
    std::vector<std::string> settings{"line0.proxy0.enable=1", "line0.proxy0.host=192.0.2.7",
                                      "line0.proxy0.port=5060", "line0.proxy0.reg_expires=900"};
    // The row's settings go after the common ones and so override them: OtherPort gives port 5070
    // after the common 5060, and 5070 is what its registrar shows.
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    WholeLine line(withSettings(settings));
    const tessivo_proxy_config* cfg = line.line(0).main_proxy;
    // Stops the test here if the block gave no configuration, since the checks below read through
    // the pointer.
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(text(cfg->reg_proxy), c.registrar);
    EXPECT_EQ(text(cfg->reg_identity), c.identity);
    // An empty host text means no outbound proxy. The port is then left out of the comparison, so
    // a row expects "" whatever port is stored.
    const std::string outbound =
        cfg->outbound_proxy[0] != '\0'
            ? std::string(cfg->outbound_proxy) + ":" + std::to_string(cfg->outbound_port)
            : "";
    EXPECT_EQ(outbound, c.outbound);
    EXPECT_EQ(cfg->index, 0);
    EXPECT_EQ(cfg->reg_expires, 900);
    // No registration is under way yet: sending is off and the registration id is -1. The lookup
    // by id in a later test depends on sending being turned on.
    EXPECT_EQ(cfg->reg_sendregister, 0);
    EXPECT_EQ(cfg->rid, -1);
}

// Port 5060 is left out of the registrar and identity, while 5070 appears in both. Flag 0x2000000
// keeps ":5060" in the registrar but not in the identity. Without a domain the identity takes the
// proxy's host, and the outbound proxy stays empty unless flag 0x8000000 or an outbound block
// supplies one. A display name is quoted and puts the address in angle brackets; without a user
// there is no "user@" part.
INSTANTIATE_TEST_SUITE_P(
    Settings, ProxyBlock,
    testing::Values(
        BlockCase{
            "DefaultPortAndDomain",
            {"line0.proxy0.port=5060", "line0.proxy0.domain=voip.test", "line0.proxy0.user=1001"},
            "sip:192.0.2.7",
            "sip:1001@voip.test",
            "192.0.2.7:5060"},
        BlockCase{
            "OtherPort",
            {"line0.proxy0.port=5070", "line0.proxy0.domain=voip.test", "line0.proxy0.user=1001"},
            "sip:192.0.2.7:5070",
            "sip:1001@voip.test:5070",
            "192.0.2.7:5070"},
        BlockCase{"Ipv6KeepsTheRegistrarPort",
                  {"rfc_flags=0x2000000", "line0.proxy0.port=5060", "line0.proxy0.domain=voip.test",
                   "line0.proxy0.user=1001"},
                  "sip:192.0.2.7:5060",
                  "sip:1001@voip.test",
                  "192.0.2.7:5060"},
        BlockCase{"NoDomainNoOutbound",
                  {"line0.proxy0.port=5060", "line0.proxy0.user=1001"},
                  "sip:192.0.2.7",
                  "sip:1001@192.0.2.7",
                  ""},
        BlockCase{"NoDomainOutboundForced",
                  {"rfc_flags=0x8000000", "line0.proxy0.port=5062", "line0.proxy0.user=1001"},
                  "sip:192.0.2.7:5062",
                  "sip:1001@192.0.2.7:5062",
                  "192.0.2.7:5062"},
        BlockCase{
            "OutboundProxyConfigured",
            {"line0.proxy0.port=5060", "line0.proxy0.user=1001", "line0.proxy0.outbound_enable=1",
             "line0.proxy0.outbound_host=198.51.100.4", "line0.proxy0.outbound_port=5080"},
            "sip:192.0.2.7",
            "sip:1001@192.0.2.7",
            "198.51.100.4:5080"},
        BlockCase{"DisplayNameAndNoUser",
                  {"line0.proxy0.port=5060", "line0.proxy0.display_name=Front desk"},
                  "sip:192.0.2.7",
                  "\"Front desk\" <sip:192.0.2.7>",
                  ""}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST(ProxyAdd, DisabledBlocksAreSkippedAndABadRegistrarStopsTheRest) {
    {
        // Just block 1 is enabled. It fills the backup place and keeps index 1 rather than moving
        // up to 0, and proxy_index takes the configured default of 1. The braces end this line's
        // life before the next one is built.
        WholeLine line(withSettings({"line0.proxy1.enable=1", "line0.proxy1.host=192.0.2.8",
                                     "line0.proxy1.port=5060", "line0.default_proxy=1"}));
        EXPECT_EQ(line.line(0).main_proxy, nullptr);
        ASSERT_NE(line.line(0).backup_proxy, nullptr);
        EXPECT_EQ(line.line(0).backup_proxy->index, 1);
        EXPECT_EQ(line.line(0).proxy_index, 1);
        EXPECT_EQ(line.line(0).default_proxy, nullptr) << "chosen by the registration";
    }
    // Block 0 has a host that cannot be parsed. Block 1 would be valid alone, as the case above
    // shows, yet it is not added either, so the list stays empty and the configured default of 1
    // is not taken over.
    WholeLine line(
        withSettings({"line0.proxy0.enable=1", "line0.proxy0.host=[bad", "line0.proxy0.port=5060",
                      "line0.proxy1.enable=1", "line0.proxy1.host=192.0.2.8",
                      "line0.proxy1.port=5060", "line0.default_proxy=1"}));
    EXPECT_EQ(line.line(0).main_proxy, nullptr);
    EXPECT_EQ(line.line(0).backup_proxy, nullptr);
    EXPECT_EQ(sipc_list_count(tessivo_core_proxy_list(&line.line(0))), 0);
    EXPECT_EQ(line.line(0).proxy_index, 0) << "left as it was";
}

TEST(ProxyList, DefaultProxyLookupAndPeriods) {
    WholeLine line(withSettings({"line0.proxy0.enable=1", "line0.proxy0.host=192.0.2.7",
                                 "line0.proxy0.port=5060", "line0.proxy1.enable=1",
                                 "line0.proxy1.host=192.0.2.8", "line0.proxy1.port=5060"}));
    TessivoCore& lc = line.line(0);
    tessivo_proxy_config* main = lc.main_proxy;
    tessivo_proxy_config* backup = lc.backup_proxy;
    ASSERT_NE(main, nullptr);
    ASSERT_NE(backup, nullptr);

    // Starts as a real configuration so that the null written when there is no default can be
    // seen; a call that left the argument alone would fail the next check.
    tessivo_proxy_config* seen = main;
    EXPECT_EQ(tessivo_core_default_proxy_index(&lc, &seen), -1);
    EXPECT_EQ(seen, nullptr);
    tessivo_core_set_default_proxy(&lc, backup);
    // The index is the place in the line's list: main is 0 and backup is 1, while -1 stands for no
    // default.
    EXPECT_EQ(tessivo_core_default_proxy_index(&lc, &seen), 1);
    EXPECT_EQ(seen, backup);
    // A configuration of no line of this list (another line's) leaves none.
    tessivo_proxy_config* stranger = tessivo_proxy_config_create("sip:192.0.2.9", "");
    // The default was backup before this call, so the null below shows that an unknown
    // configuration clears the earlier choice rather than keeping it.
    tessivo_core_set_default_proxy(&lc, stranger);
    EXPECT_EQ(lc.default_proxy, nullptr);
    // Destroying leaves the structure's own memory in place; it is given back by the separate
    // release that must follow.
    tessivo_proxy_config_destroy(stranger);
    sipc_mem_release(stranger);

    // Only configurations that register are found by their registration id.
    main->rid = 7;
    // The id already matches, but sending is still off, so nothing is found. Turning it on makes
    // the same id 7 lead to main.
    EXPECT_EQ(tessivo_core_find_proxy_by_rid(&lc, 7), nullptr);
    tessivo_proxy_config_set_sendregister(main, 1);
    EXPECT_EQ(tessivo_core_find_proxy_by_rid(&lc, 7), main);

    // Zero and negative periods are replaced by 600 seconds instead of being stored.
    for (const int seconds : {0, -5}) {
        tessivo_proxy_config_set_reg_expires(main, seconds);
        EXPECT_EQ(main->reg_expires, 600);
    }
    // Both an empty and an unparsable address return -1, and the registrar set from the block must
    // survive both attempts.
    EXPECT_EQ(tessivo_proxy_config_set_server_addr(main, ""), -1);
    EXPECT_EQ(tessivo_proxy_config_set_server_addr(main, "sip:[bad"), -1);
    EXPECT_EQ(std::string(main->reg_proxy), "sip:192.0.2.7");
    // No result is checked here, so the refusal shows just in the identity keeping its earlier
    // text.
    tessivo_proxy_config_set_identity(main, "<sip:[bad>");
    EXPECT_EQ(std::string(main->reg_identity), "sip:192.0.2.7") << "unchanged";
}

TEST(ProxyList, AccountsAreStoredOncePerBlock) {
    WholeLine line(withSettings(
        {"line0.proxy0.enable=1", "line0.proxy0.host=192.0.2.7", "line0.proxy0.port=5060",
         "line0.proxy0.user=1001", "line0.proxy0.auth_id=a1001", "line0.proxy0.password=pw",
         "line0.proxy1.enable=1", "line0.proxy1.host=192.0.2.8", "line0.proxy1.port=5060",
         "line0.proxy1.user=1001", "line0.proxy1.auth_id=b1001", "line0.proxy1.password=pw2"}));
    // Both blocks have user 1001 but different auth ids, a1001 and b1001, and count as two
    // accounts. The exact count also needs the store to be empty when the line is built.
    EXPECT_EQ(tessivo_credential_count(), 2);
    // "proxy add" again: the configurations are added again, the accounts are not.
    tessivoc_proxy_add(&line.line(0));
    // Two configurations from building the line plus two from the second call make 4, so adding
    // does not replace what is listed.
    EXPECT_EQ(sipc_list_count(tessivo_core_proxy_list(&line.line(0))), 4);
    EXPECT_EQ(tessivo_credential_count(), 2);
}

}  // namespace
