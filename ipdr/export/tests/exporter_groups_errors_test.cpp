// The exporter error list, subscription-group fields and the capability-file retrieval.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <onu/testing/temp_root.h>

#include <filesystem>
#include <string>

#include "exporter_process.h"
#include "ipdr/export/error_list.h"
#include "ipdr/export/groups.h"
#include "ipdr/export/retrieval.h"

namespace fs = std::filesystem;

namespace {

// Checks how failures travel through the exporter's helpers, and what get_File delivers for each
// form of URL. Group functions return 0 or 1 and append code and function name to an error list,
// validators return the code itself, and get_File hands its code back through an out parameter.
// The retrieval tests work on real files in a temporary folder and capture stderr, because the
// text printed there shows which way a transfer went.
TEST(ErrorList, PrintsInOrderAndTheLastWithTwoBlanks) {
    ListErrorNode* list = newListErrorNode();
    testing::internal::CaptureStdout();
    // A new list already has a node, but one without an error, so both printers must stay silent.
    printErrorList(list);
    printLastError(list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ftpErrorHandler(list, 2023, "getGroup");
    // A code without a message is still recorded and printed with the fallback text, so it keeps
    // its place in the order.
    ftpErrorHandler(list, 1999, "other");
    ftpErrorHandler(list, 2029, "writeStart");
    testing::internal::CaptureStdout();
    printErrorList(list);
    printLastError(list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "In function = getGroup error message = Subscription Group not found in the "
              "Subscription Group list.\n"
              "In function = other error message = Unknown error occured\n"
              "In function = writeStart error message = In control file structure location "
              "cannot be NULL for \n"
              "In function = writeStart  error message = In control file structure location "
              "cannot be NULL for \n");
    freeListErrorNode(list);
    EXPECT_EQ(getErrorMesg(2017), "Capability File URL can not be null or blank.");
    for (int code : {2031, 2040, 1999, 2042})
        EXPECT_EQ(getErrorMesg(code), "Unknown error occured");
}

TEST(SubscriptionGroup, ConstructionAndValidation) {
    ListErrorNode* list = newListErrorNode();
    SubscriptionGroup* group =
        newSubscriptionGroup(list, "g1", "/var/tmp/ipdr/g1", "g1-", "NNNNNN", ".ctrl");
    ASSERT_NE(group, nullptr);
    // Prefix and suffix may be blank; only null is refused for them, as the validator calls below
    // show. A blank policy or directory is an error.
    SubscriptionGroup* bare = newSubscriptionGroup(list, "g1", "/d", "", "N", "");
    EXPECT_NE(bare, nullptr);
    freeSubscriptionGroup(bare);
    EXPECT_EQ(newSubscriptionGroup(list, "g1", "/d", "p", "", "s"), nullptr);
    EXPECT_EQ(newSubscriptionGroup(list, "g1", "", "p", "N", "s"), nullptr);
    // The first failure fills the head node and the second goes into the next one. The two
    // successful constructions before them added nothing.
    EXPECT_EQ(list->error->code, 2015);
    EXPECT_EQ(list->error->function, "newSubscriptionGroup");
    EXPECT_EQ(list->next->error->code, 2013);
    EXPECT_EQ(validateSubsGroupFields("g", "d", nullptr, "N", "s"), 2014);
    EXPECT_EQ(validateSubsGroupFields("g", "d", "p", "N", nullptr), 2016);

    std::string out;
    // The directory given at construction does not count as the local directory: this fails until
    // a directory URL has been set.
    EXPECT_EQ(getControlFileLocalDirectory(list, group, &out), 1);
    EXPECT_EQ(setControlFileDirectoryURL(list, group, "/a/b"), 0);
    EXPECT_EQ(getControlFileLocalDirectory(list, group, &out), 0);
    EXPECT_EQ(out, "/a/b/");
    // The getter's result ends in exactly one slash, whether or not the value was set with one.
    EXPECT_EQ(setControlFileDirectoryURL(list, group, "/a/b/"), 0);
    EXPECT_EQ(getControlFileLocalDirectory(list, group, &out), 0);
    EXPECT_EQ(out, "/a/b/");

    EXPECT_EQ(setHomeServiceProvider(list, group, "old"), 0);
    // A refused blank value leaves the earlier one in place.
    EXPECT_EQ(setHomeServiceProvider(list, group, ""), 1);
    EXPECT_EQ(getHomeServiceProvider(list, group, &out), 0);
    EXPECT_EQ(out, "old");
    // Starting from 5 proves that the getter really writes the 0, which is a valid value here and
    // not a sign of a missing one.
    int32_t value = 5;
    EXPECT_EQ(setXchgSLA(list, group, 0), 0);
    EXPECT_EQ(getXchgSLA(list, group, &value), 0);
    EXPECT_EQ(value, 0);
    // Group ids are compared with case, so "G1" may stand beside "g1". The result is 0 for a free
    // id and an error code otherwise.
    EXPECT_EQ(isGroupIdUnique(group, "G1"), 0);
    EXPECT_EQ(isGroupIdUnique(group, "g1"), 2025);
    EXPECT_EQ(isGroupIdUnique(group, ""), 2012);
    freeSubscriptionGroup(group);
    freeListErrorNode(list);
}

TEST(Retrieval, UrlCheckAndFailureCodes) {
    EXPECT_EQ(validateURL("HTTP://x"), 0);
    EXPECT_EQ(validateURL("File:///x"), 0);
    EXPECT_EQ(validateURL("gopher://x"), 2026);
    EXPECT_EQ(validateURL("files/range"), 2026);  // a path, no "://"

    onu::testing::TempDir dir;
    int32_t code = 0;
    EXPECT_EQ(get_File("", "x", &code), 1);
    EXPECT_EQ(code, 2007);
    // Beginning with a scheme's name is not enough; without "://" the text is no URL.
    EXPECT_EQ(get_File("ftpx", "x", &code), 1);
    EXPECT_EQ(code, 2026);
    // The target name is checked before the transfer, so a blank or null one gives its own code
    // rather than a failure to read the source.
    EXPECT_EQ(get_File("file:///x", "", &code), 1);
    EXPECT_EQ(code, 2004);
    EXPECT_EQ(get_File("file:///x", nullptr, &code), 1);
    EXPECT_EQ(code, 2003);

    testing::internal::CaptureStderr();
    const std::string missing = "file://" + (dir / "missing").string();
    EXPECT_EQ(get_File(missing.c_str(), (dir / "copy").c_str(), &code), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2006);
    // 37 is libcurl's code for a file it could not read. The direct reading of local files reports
    // the same number, so the message does not depend on the route.
    EXPECT_NE(err.find("curl told us 37\n"), std::string::npos);

    exporter_test::writeFile(dir / "source", "data");
    const std::string source = "file://" + (dir / "source").string();
    testing::internal::CaptureStderr();
    // The source is readable but the target's folder is missing. That gives 2005, distinct from
    // the 2006 of a failed transfer.
    EXPECT_EQ(get_File(source.c_str(), (dir / "no-dir/copy").c_str(), &code), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2005);
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_File(source.c_str(), (dir / "copy").c_str(), &code), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(exporter_test::readFile(dir / "copy"), "data");

    // An empty source leaves an empty copy, not the earlier one.
    exporter_test::writeFile(dir / "source", "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_File(source.c_str(), (dir / "copy").c_str(), &code), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(dir / "copy"));
    EXPECT_EQ(exporter_test::readFile(dir / "copy"), "");
}

// Local files are read without libcurl: the forms of a local URL, with escapes, all name the
// file; what the direct reading cannot tell (another host, a query) still reaches libcurl.
TEST(Retrieval, LocalUrlsAreReadDirectlyAndOthersGoToLibcurl) {
    onu::testing::TempDir dir;
    fs::create_directories(dir / "a b#c%d");
    exporter_test::writeFile(dir / "a b#c%d/src", "payload");
    // Joining an empty name leaves a trailing slash, so file names can be appended to the string
    // directly.
    const std::string folder = (dir / "").string();
    // The escapes stand for a space, "#" and "%", giving "a b#c%d". They must be decoded once
    // only, since the result itself contains a percent sign.
    const std::string encoded = folder + "a%20b%23c%25d/src";
    int32_t code = -1;
    for (const std::string& url :
         {"file://" + encoded, "FILE://LocalHost" + encoded, "file://localhost" + encoded}) {
        // Without this, a copy left by the previous form of the URL could pass for the result of
        // this one.
        fs::remove(dir / "copy");
        testing::internal::CaptureStderr();
        EXPECT_EQ(get_File(url.c_str(), (dir / "copy").c_str(), &code), 0) << url;
        // Silence on stderr is the sign that the file was read directly.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << url;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(exporter_test::readFile(dir / "copy"), "payload") << url;
    }

    // A directory delivers nothing, as libcurl's file transfer has it.
    exporter_test::writeFile(dir / "copy", "old");
    // The folder counts as a successful but empty transfer, so the old copy is replaced by an
    // empty file.
    EXPECT_EQ(get_File(("file://" + folder).c_str(), (dir / "copy").c_str(), &code), 0);
    EXPECT_EQ(exporter_test::readFile(dir / "copy"), "");

    // libcurl's own forms: a query is no part of the path; another host is refused.
    void* curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    // The library is loaded only to learn whether it is there. The checks above do not need it and
    // have already run when the rest is skipped.
    if (!curl) GTEST_SKIP() << "libcurl is not on this machine";
    dlclose(curl);
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_File(("file://" + encoded + "?x=1").c_str(), (dir / "copy").c_str(), &code), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(exporter_test::readFile(dir / "copy"), "payload");
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_File(("file://elsewhere" + encoded).c_str(), (dir / "copy").c_str(), &code), 1);
    // 3 is libcurl's code for a malformed URL, its answer to a foreign host in a file URL. The
    // caller sees 2006, the same code as for a missing file; only the printed number tells them
    // apart.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("curl told us 3\n"), std::string::npos);
    EXPECT_EQ(code, 2006);
}

}  // namespace
