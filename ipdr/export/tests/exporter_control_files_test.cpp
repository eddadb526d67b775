// Control files, range files and the sequence-number policy.
#include <gtest/gtest.h>
#include <onu/testing/temp_root.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exporter_invariants.h"
#include "exporter_process.h"
#include "ipdr/export/control_files.h"
#include "ipdr/export/exporter.h"

namespace fs = std::filesystem;
using exporter_test::readFile;
using exporter_test::writeFile;

namespace {

// Exercises sequence numbers, range files, control files and their rotation by writing raw text to
// a temporary folder, calling one function and comparing the bytes left on disk. The calls that
// take an error list return 0 or 1 and put the detailed code on that list, so a test checks the
// status first and then the newest code. The error list and the subscription group are each owned
// by a small struct that frees them at scope end, while control file objects are freed by hand.
// The last test drives the exporter as a child process instead.
struct ControlErrors {
    ListErrorNode* list = newListErrorNode();
    ~ControlErrors() { freeListErrorNode(list); }
    // Errors are appended at the tail, so the walk runs to the end and keeps the last code it
    // meets. A fresh list has a head node without an error, which is skipped; 0 therefore means
    // nothing was recorded.
    int lastCode() const {
        int code = 0;
        for (const ListErrorNode* node = list; node; node = node->next) {
            if (node->error) code = node->error->code;
        }
        return code;
    }
};

struct Group {
    SubscriptionGroup* group;
    // The policy's count of N sets the digits of a sequence number. The null error list means a
    // refused construction leaves no code to inspect. Tests that rotate files must replace
    // localDirectory with their own temporary folder first.
    explicit Group(const char* policy, const char* prefix = "g1-", const char* suffix = ".ctrl") {
        group = newSubscriptionGroup(nullptr, "g1", "/var/tmp/ipdr/g1", prefix, policy, suffix);
    }
    ~Group() { freeSubscriptionGroup(group); }
};

TEST(SequencePolicy, NamesNumbersAndLimits) {
    ControlErrors errors;
    Group six("NNNNNN");
    std::string out;
    EXPECT_EQ(getControlFileName(errors.list, six.group, &out, 0), 0);
    EXPECT_EQ(out, "g1-000000.ctrl");
    EXPECT_EQ(getControlFileName(errors.list, six.group, &out, 999999), 0);
    EXPECT_EQ(out, "g1-999999.ctrl");
    // Six digits end at 999999, so a seventh digit is refused rather than widening the name;
    // negative numbers are refused too.
    EXPECT_EQ(getControlFileName(errors.list, six.group, &out, 1000000), 1);
    EXPECT_EQ(getControlFileName(errors.list, six.group, &out, -1), 1);
    EXPECT_EQ(errors.lastCode(), 2021);
    EXPECT_EQ(getMaxSequenceNumber(errors.list, six.group, &out), 0);
    EXPECT_EQ(out, "999999");
    EXPECT_EQ(getRangeFileName(errors.list, six.group, &out), 0);
    EXPECT_EQ(out, "g1-range-file");
    // Incrementing wraps within the policy: 999999 becomes 0, never 1000000. Decrementing is the
    // mirror image, taking 0 back to 999999.
    int32_t n = 999999;
    EXPECT_EQ(incrementSequence(errors.list, six.group, &n), 0);
    EXPECT_EQ(n, 0);
    n = 41;
    EXPECT_EQ(incrementSequence(errors.list, six.group, &n), 0);
    EXPECT_EQ(n, 42);
    n = 0;
    EXPECT_EQ(decrementSequence(errors.list, six.group, &n), 0);
    EXPECT_EQ(n, 999999);

    Group two("NN");
    EXPECT_EQ(getSequenceBasedOnPolicy(errors.list, two.group, 7, &out), 0);
    EXPECT_EQ(out, "07");
    // Two digits hold at most 99, so 123 fails instead of being cut to 23.
    EXPECT_EQ(getSequenceBasedOnPolicy(errors.list, two.group, 123, &out), 1);

    // A policy too wide for 32 bits keeps its maximum at the largest 32-bit number.
    Group wide("NNNNNNNNNNNN");
    // Twelve digits would allow 999999999999, but the counter stops at 2147483647; wrapping there
    // to 0 avoids a signed overflow.
    n = INT32_MAX;
    EXPECT_EQ(incrementSequence(errors.list, wide.group, &n), 0);
    EXPECT_EQ(n, 0);

    // This validator returns the error code itself, not 0 or 1, and tells an empty number (2031)
    // from one with a non-digit (2021).
    EXPECT_EQ(validateSequenceNbr(""), 2031);
    EXPECT_EQ(validateSequenceNbr("12a"), 2021);
    EXPECT_EQ(validateSequenceNbr("000123"), 0);
    // Fourteen digits do not fit in 32 bits, so the value is clamped to the largest one instead of
    // overflowing.
    EXPECT_EQ(ipdr::ftp::sequenceValue("99999999999999"), INT32_MAX);
}

TEST(RangeFile, ReadsAndRewritesBothNumbers) {
    onu::testing::TempDir dir;
    const std::string path = (dir / "g1-range-file").string();
    ControlErrors errors;
    std::string first, last;
    writeFile(path, "000003-000012\n");
    EXPECT_EQ(getFirstSequenceNbr(errors.list, path.c_str(), &first), 0);
    EXPECT_EQ(getLastSequenceNbr(errors.list, path.c_str(), &last), 0);
    EXPECT_EQ(first, "000003");
    EXPECT_EQ(last, "000012");
    // Changing one number rewrites the whole file: the other number is kept, and the line feed
    // that ended the old text is not written back.
    EXPECT_EQ(setLastSequenceNbr(errors.list, path.c_str(), "000013"), 0);
    EXPECT_EQ(readFile(path), "000003-000013");
    EXPECT_EQ(setFirstSequenceNbr(errors.list, path.c_str(), "000004"), 0);
    EXPECT_EQ(readFile(path), "000004-000013");
    // An empty number is reported here as 2021, although validateSequenceNbr gives 2031 for the
    // same text.
    EXPECT_EQ(setFirstSequenceNbr(errors.list, path.c_str(), ""), 1);
    EXPECT_EQ(errors.lastCode(), 2021);

    // Without a hyphen the text is the first number alone. Reading the last number still succeeds
    // but yields an empty string, so a caller has to look at the text as well as the status.
    writeFile(path, "000005");
    EXPECT_EQ(getFirstSequenceNbr(errors.list, path.c_str(), &first), 0);
    EXPECT_EQ(getLastSequenceNbr(errors.list, path.c_str(), &last), 0);
    EXPECT_EQ(first, "000005");
    EXPECT_EQ(last, "");
    writeFile(path, "000005\n");
    EXPECT_EQ(getFirstSequenceNbr(errors.list, path.c_str(), &first), 1);
    writeFile(path, "12a-000001");
    EXPECT_EQ(getFirstSequenceNbr(errors.list, path.c_str(), &first), 1);
    // A failed read clears the output, so the 000005 from the earlier call cannot be mistaken for
    // a result.
    EXPECT_EQ(first, "");
    EXPECT_EQ(errors.lastCode(), 2021);

    // A missing file: the new number stands in for the other one.
    fs::remove(path);
    EXPECT_EQ(setLastSequenceNbr(errors.list, path.c_str(), "000009"), 0);
    EXPECT_EQ(readFile(path), "000009-000009");
    // Reading a missing range file is an error, whereas setting a number in one creates it.
    EXPECT_EQ(getLastSequenceNbr(errors.list, (dir / "none").c_str(), &last), 1);
    EXPECT_EQ(errors.lastCode(), 2041);
}

TEST(RangeFile, PathsThatMerelyBeginWithASchemeNameArePaths) {
    onu::testing::TempDir dir;
    fs::create_directories(dir / "files");
    writeFile(dir / "files/r", "000001-000002\n");
    // The path has to be relative for its text to start with "files", hence the change of working
    // directory.
    fs::current_path(dir.path());
    ControlErrors errors;
    std::string first;
    EXPECT_EQ(getFirstSequenceNbr(errors.list, "files/r", &first), 0);
    EXPECT_EQ(first, "000001");
    // The working directory belongs to the whole process, so step out of the temporary folder
    // before it goes out of scope.
    fs::current_path("/");
}

TEST(ControlFile, WriteAppendCloseAndReadBack) {
    onu::testing::TempDir dir;
    const std::string path = (dir / "g1-000000.ctrl").string();
    ControlErrors errors;
    ControlFile* file = controlFileFromLocation(errors.list, path.c_str());
    ASSERT_EQ(writeStart(errors.list, file), 0);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(addDocName(errors.list, file, ("/doc" + std::to_string(i)).c_str()), 0);
    }
    ASSERT_EQ(writeEnd(errors.list, file), 0);
    // The same version line opens and closes a control file. One such line marks a file still
    // being filled, two a closed one, which is what versionCount reports below.
    std::string expected = "Version 3\n";
    for (int i = 0; i < 10; ++i) expected += "/doc" + std::to_string(i) + "\n";
    expected += "Version 3\n";
    EXPECT_EQ(readFile(path), expected);
    int32_t docs = 0;
    EXPECT_EQ(getDocCount(errors.list, file, &docs), 0);
    EXPECT_EQ(docs, 10);

    testing::internal::CaptureStdout();
    int32_t count = 0;
    EXPECT_EQ(countDocNames(file, &count), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Leaving getDocName, docCount = 10\n");
    EXPECT_EQ(count, 10);
    EXPECT_EQ(file->versionCount, 2);
    freeControlFile(file);

    // A new object starts reading at the top of the file, independent of the one that wrote it.
    ControlFile* reader = controlFileFromLocation(errors.list, path.c_str());
    std::string name;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(getDocName(errors.list, reader, &name), 0);
        EXPECT_EQ(name, "/doc" + std::to_string(i));
    }
    // Running out of documents is no error: the status stays 0 and the empty name marks the end.
    // The closing version line is passed over, and endOfControlFile then answers 1 for true.
    EXPECT_EQ(getDocName(errors.list, reader, &name), 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(endOfControlFile(errors.list, reader), 1);
    freeControlFile(reader);

    // CR LF line ends: an empty line after every line counts as a document.
    writeFile(path, "Version 3\r\n/a\r\n");
    ControlFile* crlf = controlFileFromLocation(errors.list, path.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(countDocNames(crlf, &count), 0);
    testing::internal::GetCapturedStdout();
    // The three are the empty line after the version line, "/a", and the empty line after "/a".
    EXPECT_EQ(count, 3);
    freeControlFile(crlf);

    // A default-constructed control file has no location, which writeStart reports as 2029.
    ControlFile none;
    EXPECT_EQ(writeStart(errors.list, &none), 1);
    EXPECT_EQ(errors.lastCode(), 2029);
}

TEST(ControlFile, DeletingRemovesOnlyDocumentsInsideTheGroupFolder) {
    onu::testing::TempDir dir;
    const fs::path group = dir / "g1";
    const fs::path outside = dir / "outside";
    fs::create_directories(group / "report/CSV");
    fs::create_directories(outside);
    writeFile(group / "report/CSV/a.csv", "a");
    writeFile(outside / "keep.txt", "keep");
    writeFile(outside / "victim.txt", "victim");
    // A folder inside the group that is a link to another place.
    fs::create_directory_symlink(outside, group / "report/link");
    const std::string g = group.string();
    const std::string ctrl = g + "/g1-000000.ctrl";
    // Five entries: a document inside the group, one outside by its full path, the same one
    // reached through "..", one reached through the linked folder, and one that no longer exists.
    // The last must not make the deletion fail.
    writeFile(ctrl, "Version 3\n" + g + "/report/CSV/a.csv\n" + (outside / "keep.txt").string() +
                        "\n" + g + "/report/../../outside/keep.txt\n" + g +
                        "/report/link/victim.txt\n" + g + "/report/CSV/gone.csv\nVersion 3\n");
    EXPECT_EQ(deleteControlFile(ctrl.c_str()), 0);
    EXPECT_FALSE(fs::exists(ctrl));
    EXPECT_FALSE(fs::exists(group / "report/CSV/a.csv"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    // This path begins with the group folder as text and has no "..", so comparing prefixes alone
    // would let it through; the link has to be resolved.
    EXPECT_TRUE(fs::exists(outside / "victim.txt"));
    EXPECT_EQ(deleteControlFile(ctrl.c_str()), 1);
}

TEST(Rotation, SequenceDistanceIsLastMinusFirst) {
    EXPECT_EQ(sequenceDistance(0, 10), 10);
    EXPECT_EQ(sequenceDistance(5, 5), 0);
    // The difference is not corrected for a wrap. From 999995 to 5 is ten steps forward, which a
    // caller gets by adding 1000000 to -999990.
    EXPECT_EQ(sequenceDistance(999995, 5), -999990);
}

// A control file that a failed rotation left open with ten documents is closed when the
// next document makes it eleven, and the rotation goes on from there.
TEST(Rotation, AControlFileThatMissedItsClosingIsClosedLater) {
    onu::testing::TempDir dir;
    Group g("NNNNNN");
    const std::string local = dir.str();
    g.group->localDirectory = local;
    writeFile(dir / "g1-range-file", "000000-000000\n");
    std::string text = "Version 3\n";
    for (int i = 0; i < 11; ++i) text += local + "/d" + std::to_string(i) + "\n";
    writeFile(dir / "g1-000000.ctrl", text);
    ControlErrors errors;
    ControlFile* file = controlFileFromLocation(errors.list, (local + "/g1-000000.ctrl").c_str());
    testing::internal::CaptureStdout();
    rotateControlFile(file, g.group);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("docCount[11] equal MAX_DOC_NUM"), std::string::npos);
    // The closing line is appended after the eleventh document, and the last number moves from 0
    // to 1. The first number stays, since far fewer than ten files exist.
    EXPECT_EQ(readFile(dir / "g1-000000.ctrl"), text + "Version 3\n");
    EXPECT_EQ(readFile(dir / "g1-range-file"), "000000-000001");
    freeControlFile(file);
}

// Once the last number has wrapped past the maximum, the oldest control file is still
// deleted when the tenth closes.
TEST(Rotation, TenControlFilesAreKeptAcrossTheWrap) {
    onu::testing::TempDir dir;
    Group g("NN");
    const std::string local = dir.str();
    g.group->localDirectory = local;
    writeFile(dir / "g1-range-file", "91-00");  // 91..99 closed, 00 being filled
    // Only the two files that matter are built: 91, the oldest, and 00, which already holds ten
    // documents but lacks its closing line.
    for (int n : {91, 0}) {
        std::string name = "g1-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".ctrl";
        std::string text = "Version 3\n";
        // Documents are numbered from the file number, 910 to 919 for 91 and 0 to 9 for 00, so a
        // deleted one shows which control file it belonged to.
        for (int i = 0; i < 10; ++i) text += local + "/d" + std::to_string(n * 10 + i) + "\n";
        writeFile(dir / name, text + (n == 91 ? "Version 3\n" : ""));
        for (int i = 0; i < 10; ++i) writeFile(dir / ("d" + std::to_string(n * 10 + i)), "x");
    }
    ControlErrors errors;
    ControlFile* file = controlFileFromLocation(errors.list, (local + "/g1-00.ctrl").c_str());
    testing::internal::CaptureStdout();
    rotateControlFile(file, g.group);
    testing::internal::GetCapturedStdout();
    // Both ends move together. The range 92 to 01 still spans ten files: 92 to 99 are eight, then
    // 00 and 01.
    EXPECT_EQ(readFile(dir / "g1-range-file"), "92-01");
    EXPECT_FALSE(fs::exists(dir / "g1-91.ctrl"));
    EXPECT_FALSE(fs::exists(dir / "d910"));
    EXPECT_TRUE(fs::exists(dir / "d0"));
    freeControlFile(file);
}

// The next run appends to a control file found damaged or with a mode of its own: the new
// document gets a line of its own after whatever ends the last line, and the file keeps
// its mode (a file made read-only stays read-only).
TEST(ControlFile, TheNextRunAppendsOnALineOfItsOwnAndKeepsTheMode) {
    struct Case {
        const char* what;
        const char* lastLineEnd;  // what ends the first document's line
        mode_t mode;
        const char* separator;  // what the appended file holds between the two documents
    };
    const Case cases[] = {
        {"intact, read-only", "\n", 0444, "\n"},
        {"no line end", "", 0644, "\n"},
        {"a lone carriage return, group-readable", "\r", 0640, "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onu::testing::TempRoot root;
        const fs::path scratch = root / "scratch";
        fs::create_directories(scratch);
        writeFile(scratch / "in.csv", "a,b\n1,2\n");
        const fs::path group = root / "var/tmp/ipdr/g1";
        // Files the same input under the given document name in group g1, through a complete run
        // of the exporter.
        auto file = [&](const std::string& doc) {
            return exporter_test::runExporter(
                exporter_test::csvFilingArgs("g1", (root / "var/tmp/ipdr").string() + "/", doc,
                                             scratch / "in.csv"),
                scratch);
        };
        // The first run creates the group and a real d1.csv, so the control file written by hand
        // below lists a document that exists.
        ASSERT_EQ(file("d1.csv").status, 0);
        const fs::path control = group / "g1-000000.ctrl";
        const std::string d1 = (group / "report/CSV/d1.csv").string();
        const std::string d2 = (group / "report/CSV/d2.csv").string();
        writeFile(control, "Version 3\n" + d1 + c.lastLineEnd);
        // The mode is set after the write, because a file that is already 0444 could refuse it.
        ASSERT_EQ(::chmod(control.c_str(), c.mode), 0);

        auto result = file("d2.csv");
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(readFile(control), "Version 3\n" + d1 + c.separator + d2 + "\n");
        struct stat info {};
        ASSERT_EQ(::stat(control.c_str(), &info), 0);
        // The mask keeps the permission bits and drops the file type. With 0444 this shows that
        // the run could append and still left the file read-only.
        EXPECT_EQ(info.st_mode & 0777, c.mode);
        // (The consistency check reads line feeds only.)
        if (std::string(c.separator) == "\n") {
            EXPECT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
        }
    }
}

}  // namespace
