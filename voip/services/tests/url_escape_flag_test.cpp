// The configuration's feature flag that has user parts of SIP URIs escape "#": handed to
// the protocol core each time the call manager's copy of the segment changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "callmgr/flash_config.h"
#include "onu/testing/child_process.h"
#include "onu/testing/temp_root.h"
#include "sipcore/alloc.h"
#include "sipcore/url.h"

namespace {

namespace flash = callmgr::flash;

// "sip:12#3@h" as the protocol core formats it now.
std::string formatted() {
    sipc_url url;
    sipc_url_reset(&url);
    EXPECT_EQ(sipc_url_parse_text(&url, "sip:12#3@h"), 0);
    char* text = nullptr;
    EXPECT_EQ(sipc_url_format(&url, &text), 0);
    std::string out = text != nullptr ? text : "";
    sipc_mem_release(text);
    sipc_url_clear(&url);
    return out;
}

// Formats "sip:12#3@h" under a configuration segment whose rfc_flags the
// configuration server stand-in sets, read through the call manager's copy.
std::string formatWithFlags(const char* flags) {
    using namespace std::chrono_literals;
    onu::testing::TempRoot root;
    std::filesystem::create_directories(root.path() / "bin");
    std::ofstream(root.path() / "bin/VoIP_pelagon") << "";
    std::ofstream(root.path() / "settings.txt") << "rfc_flags=" << flags << "\n";
    onu::testing::ChildProcess server(
        {VOIP_CFGSERVER_PATH, "-l", "1", "-f", (root.path() / "settings.txt").string()});
    EXPECT_EQ(server.readLine(5s), "ready");
    uint8_t* copy = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(voip_flash_client_init(&copy, 1), 0);
    testing::internal::GetCapturedStdout();
    std::string text = formatted();
    voip_flash_client_close();
    server.finish();
    return text;
}

TEST(SipUrl, HashInUserPartFollowsTheConfigurationFlag) {
    EXPECT_EQ(formatWithFlags("0"), "sip:12#3@h");
    EXPECT_EQ(formatWithFlags("0x400000"), "sip:12%233@h");
    char* escaped = sipc_url_escape("a b\xff", "");
    EXPECT_STREQ(escaped, "a%20b%FF");
    sipc_mem_release(escaped);
}

// The program's own writes to the copy count as well, and a closed copy has no flags.
TEST(SipUrl, HashFlagFollowsWritesToTheCopyAndItsClose) {
    using namespace std::chrono_literals;
    onu::testing::TempRoot root;
    std::filesystem::create_directories(root.path() / "bin");
    std::ofstream(root.path() / "bin/VoIP_pelagon") << "";
    onu::testing::ChildProcess server({VOIP_CFGSERVER_PATH, "-l", "1"});
    ASSERT_EQ(server.readLine(5s), "ready");
    uint8_t* copy = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_EQ(voip_flash_client_init(&copy, 1), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(formatted(), "sip:12#3@h");
    flash::write(flash::rfc_flags, 0x400000u);
    EXPECT_EQ(formatted(), "sip:12%233@h");
    voip_flash_client_close();
    EXPECT_EQ(formatted(), "sip:12#3@h");
    server.finish();
}

}  // namespace
