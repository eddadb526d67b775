// The INI store: reading its files, changing them and writing them back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "onu/testing/temp_root.h"
#include "phonecore/ini_store.h"
#include "phonecore/proxies.h"
#include "sipcore/alloc.h"

namespace {

// Each test writes INI text to a file in a temporary folder of its own, loads it through
// lp_config_create and checks what comes back. The checks cover lookups and changes in memory, the
// text and mode of the file after lp_config_sync, and the proxy configuration built from a
// section. read() keeps the loaded store in store_, which TearDown releases, so a test reads one
// store and must not release it itself. Any further store a test makes is its own to release.
class IniStore : public ::testing::Test {
  protected:
    lp_config_store* read(const std::string& text) {
        {
            // The inner block ends the stream's life, so the text is flushed and the file closed
            // before lp_config_create opens it.
            std::ofstream out(path_);
            out << text;
        }
        store_ = lp_config_create(path_.c_str());
        return store_;
    }
    std::string fileText() const {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void TearDown() override { lp_config_release(store_); }

    onu::testing::TempDir dir_;
    std::string path_ = (dir_.path() / "store.ini").string();
    lp_config_store* store_ = nullptr;
};

TEST_F(IniStore, LinesAreReadByTheirRules) {
    // A section name ends at its first space, so "[proxy_0 extra]" opens proxy_0. Neither
    // "[unclosed" nor "[]" changes the section, so the keys after them still land in proxy_0.
    lp_config_store* store = read(
        "orphan=before any section\n"
        "[proxy_0 extra]\n"
        "reg_proxy=sip:192.0.2.10:5070\n"
        "key = spaced value\n"
        "empty=\n"
        "blanks=   \n"
        "=no key\n"
        "[unclosed\n"
        "duplicate=first\n"
        "duplicate=second\n"
        "[]\n"
        "after_empty_name=still proxy_0\n"
        "[sip]\n"
        "last=no newline");
    EXPECT_EQ(lp_config_section_exists(store, "proxy_0"), 1);
    EXPECT_EQ(lp_config_section_exists(store, "proxy_0 extra"), 0);
    EXPECT_STREQ(lp_config_string_value(store, "proxy_0", "reg_proxy", "-"), "sip:192.0.2.10:5070");
    // The blank before the equals sign is dropped from the key, while the one after it stays in
    // the value.
    EXPECT_STREQ(lp_config_string_value(store, "proxy_0", "key", "-"), " spaced value");
    // An empty value reads like a missing key and gives the default, but a value of three blanks
    // reads as one blank.
    EXPECT_STREQ(lp_config_string_value(store, "proxy_0", "empty", "-"), "-");
    EXPECT_STREQ(lp_config_string_value(store, "proxy_0", "blanks", "-"), " ");
    EXPECT_STREQ(lp_config_string_value(store, "proxy_0", "duplicate", "-"), "first");
    EXPECT_STREQ(lp_config_string_value(store, "proxy_0", "after_empty_name", "-"),
                 "still proxy_0");
    EXPECT_STREQ(lp_config_string_value(store, "sip", "last", "-"), "no newline");
    EXPECT_STREQ(lp_config_string_value(store, "sip", "orphan", "-"), "-");
    EXPECT_STREQ(lp_config_string_value(store, "nowhere", "last", "-"), "-");
}

TEST_F(IniStore, ChangesAndNumbers) {
    lp_config_store* store = read("[a]\nx=1\ny=2\n");
    lp_config_store_int(store, "a", "x", -7);
    // Storing null removes the key, so the lookup of y below falls back to its default of 42.
    lp_config_store_string(store, "a", "y", nullptr);
    lp_config_store_string(store, "b", "z", "new");
    lp_config_store_string(store, "c", "gone", nullptr);  // nothing to remove: no section made
    EXPECT_EQ(lp_config_int_value(store, "a", "x", 0), -7);
    EXPECT_EQ(lp_config_int_value(store, "a", "y", 42), 42);
    EXPECT_STREQ(lp_config_string_value(store, "b", "z", "-"), "new");
    EXPECT_EQ(lp_config_section_exists(store, "c"), 0);
    lp_config_drop_section(store, "a");
    EXPECT_EQ(lp_config_section_exists(store, "a"), 0);
}

TEST_F(IniStore, SyncWritesSectionsAndItemsInOrderAndReplacesTheFile) {
    lp_config_store* store = read("[first]\na= 1\nb=2\n[second]\nc=3\n");
    // The mode is set explicitly, so that the check after the sync shows the rewritten file
    // keeping it whatever the umask is.
    chmod(path_.c_str(), 0640);
    ASSERT_EQ(lp_config_sync(store), 0);
    // The blank after "a=" survives the round trip, and the sync adds an empty line after each
    // section.
    EXPECT_EQ(fileText(), "[first]\na= 1\nb=2\n\n[second]\nc=3\n\n");
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    // Nothing else is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(IniStore, SyncFailsWithoutPathOrToAnUnwritablePlaceAndKeepsTheOldFile) {
    // This store is not held in store_, so the test releases it itself.
    lp_config_store* pathless = lp_config_create(nullptr);
    EXPECT_EQ(lp_config_sync(pathless), -1);
    lp_config_release(pathless);

    lp_config_store* store = read("[keep]\nme=1\n");
    // The folder does not exist, so the sync cannot write there. fileText() still reads the
    // original path and shows that file unchanged.
    lp_config_change_path(store, (dir_.path() / "no-such-folder" / "rc").c_str());
    EXPECT_EQ(lp_config_sync(store), -1);
    EXPECT_EQ(fileText(), "[keep]\nme=1\n");
}

TEST_F(IniStore, AMissingFileGivesAnEmptyStore) {
    store_ = lp_config_create((dir_.path() / "missing").c_str());
    EXPECT_EQ(lp_config_section_exists(store_, "proxy_0"), 0);
}

}  // namespace

namespace {

// The configuration's contents go first, while the record is still there to be read, and then the
// record itself.
void releaseProxy(tessivo_proxy_config* cfg) {
    tessivo_proxy_config_destroy(cfg);
    sipc_mem_release(cfg);
}

TEST_F(IniStore, ProxyConfigurationFromItsSection) {
    lp_config_store* store = read(
        "[proxy_0]\nreg_proxy=sip:192.0.2.10:5070\ndomain_name=example.net\n"
        "reg_identity=\"Line 1\" <sip:1001@example.net>\nreg_expires=0\nreg_sendregister=1\n"
        "[proxy_1]\ndomain_name=only a domain\n"
        "[proxy_2]\nreg_proxy=not a uri\n");
    // The number picks the section: 0 reads "proxy_0". A key absent from it, such as publish here,
    // leaves the field at 0.
    tessivo_proxy_config* cfg = tessivo_proxy_config_from_section(store, 0);
    ASSERT_NE(cfg, nullptr);
    EXPECT_STREQ(cfg->reg_proxy, "sip:192.0.2.10:5070");
    EXPECT_STREQ(cfg->domain_name, "example.net");
    EXPECT_NE(cfg->reg_identity, nullptr);
    EXPECT_EQ(cfg->reg_expires, 600);  // 0 or less gives the default
    EXPECT_EQ(cfg->reg_sendregister, 1);
    EXPECT_EQ(cfg->publish, 0);
    releaseProxy(cfg);
    EXPECT_EQ(tessivo_proxy_config_from_section(store, 1), nullptr);  // no reg_proxy
    EXPECT_EQ(tessivo_proxy_config_from_section(store, 2), nullptr);  // does not parse
    EXPECT_EQ(tessivo_proxy_config_from_section(store, 3), nullptr);  // no section
}

}  // namespace
