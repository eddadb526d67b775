// The exporter program run as a process: the filing cycle over 101 runs, the command
// line's failures, group removal and the checks on aliases and document names.
#include <gtest/gtest.h>
#include <onu/testing/temp_root.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exporter_invariants.h"
#include "exporter_process.h"

namespace fs = std::filesystem;
using exporter_test::capabilityText;
using exporter_test::readFile;
using exporter_test::runExporter;
using exporter_test::writeFile;

namespace {

class ExporterRun : public ::testing::Test {
  protected:
    onu::testing::TempRoot root;
    fs::path scratch = root / "scratch";
    fs::path groupDir = root / "var/tmp/ipdr/g1";
    std::string controlOption = (root / "var/tmp/ipdr").string() + "/";

    void SetUp() override { fs::create_directories(scratch); }

    fs::path input(const std::string& name, const std::string& text) {
        fs::path path = scratch / name;
        writeFile(path, text);
        return path;
    }

    // One CSV filing for group g1 with document name /report/CSV/<doc>.
    exporter_test::RunResult file(const std::string& doc, const fs::path& in) {
        return runExporter({"-a", "g1", "-c", controlOption, "-d", "/report/CSV/" + doc, "-e", "2",
                            "-f", "x", "-i", in.string()},
                           scratch);
    }

    std::string docPath(int n) const {
        return (groupDir / ("report/CSV/d" + std::to_string(n) + ".csv")).string();
    }
};

std::string six(int n) {
    std::string digits = std::to_string(n);
    return std::string(6 - digits.size(), '0') + digits;
}

TEST_F(ExporterRun, FirstRunPrintsItsStepsAndCreatesEveryFile) {
    fs::path in = input("in.csv", "a,b\n1,2\n");
    auto result = file("d1.csv", in);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string r = root.str();
    const std::string url = "file://" + r + "/var/tmp/ipdr/Capability.xml";
    EXPECT_EQ(result.out,
              "[VN-IPDR-FTP] Set alias name to g1\n"
              "[VN-IPDR-FTP] Set control file location to " +
                  r +
                  "/var/tmp/ipdr/g1\n"
                  "[VN-IPDR-FTP] Set document name to " +
                  docPath(1) +
                  "\n"
                  "[VN-IPDR-FTP] Set encoding type to 2\n"
                  "[VN-IPDR-FTP] Set capability file to x\n"
                  "[VN-IPDR-FTP] Set path of input data to " +
                  in.string() +
                  "\n"
                  "Files is not exist! Create related files...capabilityFileURL = " +
                  url +
                  "\n"
                  "In function = readCapabilityFile  error message = Error ocurred while "
                  "retrieving file.\n"
                  "create new capability file for group id=g1\n"
                  "capabilityFileURL = " +
                  url +
                  "\n"
                  "found Group id[g1]\n" +
                  r +
                  "/var/tmp/ipdr/g1/g1-range-file\n"
                  "SequenceBasedOnPolicy=000000\n"
                  "Create range file successfulrangeFileLocation=" +
                  r +
                  "/var/tmp/ipdr/g1/g1-range-file\n"
                  "controlFileLocation=" +
                  r +
                  "/var/tmp/ipdr/g1/g1-000000.ctrl\n"
                  "Leaving getDocName, docCount = 1\n");
    EXPECT_EQ(readFile(root / "var/tmp/ipdr/Capability.xml"), capabilityText({"g1"}));
    EXPECT_EQ(readFile(groupDir / "g1-range-file"), "000000-000000\n");
    EXPECT_EQ(readFile(groupDir / "g1-000000.ctrl"), "Version 3\n" + docPath(1) + "\n");
    EXPECT_EQ(readFile(docPath(1)), "a,b\n1,2\n");  // CSV copies the input unchanged
}

// 101 filings: every file of the root compared after every run with what the rotation
// must leave (ten documents per control file, at most ten control files kept).
TEST_F(ExporterRun, HundredAndOneRunsRotateControlFilesAndDeleteTheOldest) {
    fs::path in = input("in.csv", "x,y\n3,4\n");
    for (int run = 1; run <= 101; ++run) {
        auto result = file("d" + std::to_string(run) + ".csv", in);
        ASSERT_EQ(result.status, 0) << "run " << run << "\n" << result.out << result.err;

        // The model: control file n holds documents 10n+1 .. 10n+10, closed once full.
        int closed = run / 10;  // control files closed so far
        int last = closed;
        int first = closed >= 10 ? closed - 9 : 0;
        std::map<std::string, std::string> expected;
        expected["var/tmp/ipdr/Capability.xml"] = capabilityText({"g1"});
        expected["var/tmp/ipdr/Capability.xml.lock"] = "";
        expected["var/tmp/ipdr/g1/g1-range-file"] =
            closed == 0 ? "000000-000000\n" : six(first) + "-" + six(last);
        for (int n = first; n <= last; ++n) {
            std::string text = "Version 3\n";
            int lastDoc = std::min(run, 10 * n + 10);
            for (int d = 10 * n + 1; d <= lastDoc; ++d) text += docPath(d) + "\n";
            if (n < closed) text += "Version 3\n";
            if (n == last && lastDoc < 10 * n + 1) continue;  // not started yet
            expected["var/tmp/ipdr/g1/g1-" + six(n) + ".ctrl"] = text;
            for (int d = 10 * n + 1; d <= lastDoc; ++d) {
                expected["var/tmp/ipdr/g1/report/CSV/d" + std::to_string(d) + ".csv"] =
                    "x,y\n3,4\n";
            }
        }
        std::vector<std::string> files;
        for (const std::string& name : exporter_test::filesBelow(root.path())) {
            if (name.rfind("scratch/", 0) != 0) files.push_back(name);
        }
        std::vector<std::string> expectedNames;
        for (const auto& [name, text] : expected) expectedNames.push_back(name);
        ASSERT_EQ(files, expectedNames) << "run " << run;
        for (const auto& [name, text] : expected) {
            ASSERT_EQ(readFile(root / name), text) << name << " after run " << run;
        }
        ASSERT_TRUE(exporter_test::xmllintAccepts(root / "var/tmp/ipdr/Capability.xml"));
        if (run == 10) {
            EXPECT_NE(result.out.find("docCount[10] equal MAX_DOC_NUM, close current control "
                                      "file[" +
                                      (groupDir / "g1-000000.ctrl").string() +
                                      "]\n"
                                      "increase control file number success, and close "
                                      "control file\n"),
                      std::string::npos)
                << result.out;
        }
        if (run == 100) {
            EXPECT_NE(result.out.find("control file\ncontrolFileLocation=" +
                                      (groupDir / "g1-000000.ctrl").string() + "\n"),
                      std::string::npos)
                << result.out;
        }
    }
    EXPECT_EQ(readFile(groupDir / "g1-range-file"), "000001-000010");

    // -r removes the group from the capability file and its directory with everything.
    auto removed = runExporter({"-r", "g1"}, scratch);
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_NE(removed.out.find("[VN-IPDR-FTP] Remove sub Group id[g1]\n"), std::string::npos);
    EXPECT_EQ(readFile(root / "var/tmp/ipdr/Capability.xml"), capabilityText({}));
    EXPECT_FALSE(fs::exists(groupDir));
    EXPECT_TRUE(exporter_test::xmllintAccepts(root / "var/tmp/ipdr/Capability.xml"));
}

// The capability file is local: a run reads it without loading libcurl (with the libraries
// libcurl needs, it was most of a run's start-up).
TEST_F(ExporterRun, RunsReadingLocalFilesLoadNoTransferLibrary) {
    fs::path in = input("in.csv", "a,b\n1,2\n");
    setenv("LD_DEBUG", "libs", 1);
    auto first = file("d1.csv", in);
    auto second = file("d2.csv", in);
    unsetenv("LD_DEBUG");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.err.find("libcurl"), std::string::npos) << first.err;
    EXPECT_EQ(second.err.find("libcurl"), std::string::npos) << second.err;
    EXPECT_EQ(readFile(root / "var/tmp/ipdr/Capability.xml"), capabilityText({"g1"}));
}

TEST_F(ExporterRun, WrongArgumentCountsAndUnknownOptionsEndWithMinusOne) {
    // Twelve arguments: the option lines, then nothing more.
    auto twelve = runExporter(
        {"-a", "g1", "-c", controlOption, "-d", "/report/CSV/d.csv", "-e", "2", "-f", "x", "-i"},
        scratch);
    EXPECT_EQ(twelve.status, 255);
    auto eleven = runExporter(
        {"-a", "g1", "-c", controlOption, "-d", "/report/CSV/d.csv", "-e", "2", "-f", "x"},
        scratch);
    EXPECT_EQ(eleven.status, 255);
    EXPECT_EQ(eleven.out,
              "[VN-IPDR-FTP] Set alias name to g1\n"
              "[VN-IPDR-FTP] Set control file location to " +
                  controlOption +
                  "g1\n"
                  "[VN-IPDR-FTP] Set document name to " +
                  controlOption +
                  "g1/report/CSV/d.csv\n"
                  "[VN-IPDR-FTP] Set encoding type to 2\n"
                  "[VN-IPDR-FTP] Set capability file to x\n");

    auto none = runExporter({}, scratch);
    EXPECT_EQ(none.status, 255);
    EXPECT_EQ(none.out, "[VN-IPDR-FTP]You need to input some parameters...");

    auto unknown = runExporter({"-a", "g1", "-x"}, scratch);
    EXPECT_EQ(unknown.status, 255);
    EXPECT_EQ(unknown.out,
              "[VN-IPDR-FTP] Set alias name to g1\n"
              "[VN-IPDR-FTP]You need to input some parameters...");

    auto help = runExporter({"-h"}, scratch);
    EXPECT_EQ(help.status, 255);
    EXPECT_EQ(help.out,
              "[VN-IPDR-FTP] You need to input parameters as specified below "
              "alphabetically...\n-a: Alias name.\n-c: Control files path.\n-d: Doc name.\n"
              "-e: Doc encoding type.\n-f: Path of capability file.\n-h: Help message.\n"
              "-i: Path of input data file.\n");

    // Nothing was filed by any of them.
    EXPECT_FALSE(fs::exists(root / "var/tmp/ipdr/Capability.xml"));
}

TEST_F(ExporterRun, MissingInputFileFailsTheWriteAndListsNothing) {
    fs::path in = input("in.csv", "1\n");
    ASSERT_EQ(file("d1.csv", in).status, 0);
    auto result = file("d2.csv", scratch / "no-such-input.csv");
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.err.find("WriteFTP failed!\n"), std::string::npos);
    EXPECT_EQ(readFile(groupDir / "g1-000000.ctrl"), "Version 3\n" + docPath(1) + "\n");
    EXPECT_FALSE(fs::exists(docPath(2)));
}

// Where a group's files land depends on neither the order of "-a", "-c" and "-d" nor a
// trailing '/' on the "-c" folder: always in "<folder>/<alias>".
TEST_F(ExporterRun, OptionOrderAndTrailingSlashDoNotMoveTheGroupsFiles) {
    fs::path in = input("in.csv", "1\n");
    const fs::path folder = root / "var/tmp/ipdr";
    const std::string bare = folder.string();
    struct Case {
        std::string alias;
        std::vector<std::string> order;  // the options, "-c" standing for its folder text
        std::string controlFolder;
    };
    const std::vector<Case> cases = {
        {"g1", {"-a", "-c", "-d"}, bare + "/"},  {"g2", {"-a", "-c", "-d"}, bare},
        {"g3", {"-c", "-a", "-d"}, bare + "/"},  {"g4", {"-c", "-a", "-d"}, bare},
        {"g5", {"-d", "-c", "-a"}, bare + "//"}, {"g6", {"-c", "-d", "-a"}, bare},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& option : c.order) {
            args.push_back(option);
            args.push_back(option == "-a"   ? c.alias
                           : option == "-c" ? c.controlFolder
                                            : "/report/CSV/d.csv");
        }
        for (const char* rest : {"-e", "2", "-f", "x", "-i"}) args.push_back(rest);
        args.push_back(in.string());
        auto result = runExporter(args, scratch);
        ASSERT_EQ(result.status, 0) << c.alias << "\n" << result.out << result.err;
        const fs::path group = folder / c.alias;
        const std::string document = (group / "report/CSV/d.csv").string();
        EXPECT_EQ(readFile(group / (c.alias + "-range-file")), "000000-000000\n") << c.alias;
        EXPECT_EQ(readFile(group / (c.alias + "-000000.ctrl")), "Version 3\n" + document + "\n")
            << c.alias;
        EXPECT_EQ(readFile(document), "1\n") << c.alias;
        // The paths the run used are the last ones it printed.
        auto lastPrinted = [&result](const std::string& what) {
            const std::string prefix = "[VN-IPDR-FTP] Set " + what + " to ";
            const size_t at = result.out.rfind(prefix);
            if (at == std::string::npos) return std::string();
            const size_t start = at + prefix.size();
            return result.out.substr(start, result.out.find('\n', start) - start);
        };
        EXPECT_EQ(lastPrinted("control file location"), group.string()) << result.out;
        EXPECT_EQ(lastPrinted("document name"), document) << result.out;
    }
    // Nothing landed beside the group folders.
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(folder)) {
        top.insert(entry.path().filename().string());
    }
    EXPECT_EQ(top, (std::set<std::string>{"Capability.xml", "Capability.xml.lock", "g1", "g2", "g3",
                                          "g4", "g5", "g6"}));
    EXPECT_EQ(exporter_test::capabilityGroups(root.path()),
              (std::set<std::string>{"g1", "g2", "g3", "g4", "g5", "g6"}));

    // An empty "-c" names no folder: refused, nothing filed.
    auto empty = runExporter(
        {"-a", "g7", "-c", "", "-d", "/report/CSV/d.csv", "-e", "2", "-f", "x", "-i", in.string()},
        scratch);
    EXPECT_EQ(empty.status, 255);
    EXPECT_NE(empty.err.find("Missing option -c"), std::string::npos) << empty.err;
    EXPECT_FALSE(fs::exists(folder / "g7"));
}

TEST_F(ExporterRun, RemovingAGroupThatIsNotThereIsAnError) {
    fs::path in = input("in.csv", "1\n");
    ASSERT_EQ(file("d1.csv", in).status, 0);
    // After a reboot "/tmp" is empty: the working folder is made again.
    fs::remove_all(root / "tmp");
    auto result = runExporter({"-r", "g2"}, scratch);
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.out.find("In function = deleteGroup  error message = Subscription Group "
                              "not found in the Subscription Group list.\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("[VN-IPDR-FTP] No subscription group g2 to remove\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(readFile(root / "var/tmp/ipdr/Capability.xml"), capabilityText({"g1"}));
    EXPECT_TRUE(fs::exists(groupDir / "g1-000000.ctrl"));
    // The working folder in the shared "/tmp" is private to the exporter's user.
    EXPECT_EQ(fs::status(root / "tmp/ipdr").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(ExporterRun, AliasAndDocumentNameCannotLeaveTheirFolders) {
    fs::path in = input("in.csv", "1\n");
    const std::vector<std::string> badAliases = {
        "../evil", "a/b", "..", ".", "", std::string(32, 'a'), "g 1", "g<1>"};
    for (const std::string& alias : badAliases) {
        auto result = runExporter({"-a", alias, "-c", controlOption, "-d", "/d.csv", "-e", "2",
                                   "-f", "x", "-i", in.string()},
                                  scratch);
        EXPECT_EQ(result.status, 255) << alias;
        EXPECT_NE(result.err.find("Invalid alias name"), std::string::npos) << alias;
        auto removal = runExporter({"-r", alias}, scratch);
        EXPECT_EQ(removal.status, 255) << alias;
    }
    EXPECT_FALSE(fs::exists(root / "var/tmp/ipdr/Capability.xml"));

    const std::vector<std::string> badNames = {"/../../escape.csv", "/report/../../x.csv",
                                               "/a\nb.csv"};
    for (const std::string& name : badNames) {
        auto result = runExporter(
            {"-a", "g1", "-c", controlOption, "-d", name, "-e", "2", "-f", "x", "-i", in.string()},
            scratch);
        EXPECT_EQ(result.status, 255) << name;
        EXPECT_NE(result.err.find("Invalid document name"), std::string::npos) << name;
    }
    EXPECT_FALSE(fs::exists(root / "var/tmp/escape.csv"));

    // A longest alias of allowed characters works.
    const std::string longest = "A-z_0." + std::string(25, 'q');
    auto ok = runExporter({"-a", longest, "-c", controlOption, "-d", "/report/CSV/d.csv", "-e", "2",
                           "-f", "x", "-i", in.string()},
                          scratch);
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
}

TEST_F(ExporterRun, FortyGroupsFitAndStayWellFormed) {
    exporter_test::skipLeakCheckInChildren();
    // A group already in the file whose values need escaping: every rewrite keeps it.
    const std::string seeded =
        "<groupInfoItem>\n<groupId>R&amp;D</groupId>\n"
        "<controlFileDirectory>/var/tmp/&lt;lab&gt;</controlFileDirectory>\n"
        "<controlFilePrefix>\"\"q\"</controlFilePrefix>\n"
        "<controlFileNamePolicy>NN</controlFileNamePolicy>\n"
        "<controlFileSuffix>.c&amp;</controlFileSuffix>\n</groupInfoItem>\n";
    std::string empty = capabilityText({});
    std::string withSeed = empty;
    withSeed.insert(withSeed.find("</groupInfoList>"), seeded);
    fs::create_directories(root / "var/tmp/ipdr");
    writeFile(root / "var/tmp/ipdr/Capability.xml", withSeed);
    fs::path in = input("in.csv", "1\n");
    std::vector<std::string> aliases;
    for (int i = 0; i < 40; ++i) {
        aliases.push_back("group-with-a-long-name-" + std::to_string(i));
        auto result = runExporter({"-a", aliases.back(), "-c", controlOption, "-d",
                                   "/report/CSV/d.csv", "-e", "2", "-f", "x", "-i", in.string()},
                                  scratch);
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        ASSERT_TRUE(exporter_test::xmllintAccepts(root / "var/tmp/ipdr/Capability.xml"));
    }
    std::string text = readFile(root / "var/tmp/ipdr/Capability.xml");
    EXPECT_GT(text.size(), 4096u);
    std::string expected = capabilityText(aliases);
    expected.insert(expected.find("<groupInfoItem>"), seeded);
    EXPECT_EQ(text, expected);
}

// A capability file that exists but cannot be read is never rebuilt over its groups.
TEST_F(ExporterRun, UnreadableCapabilityFileEndsTheRunAndStaysAsItWas) {
    fs::create_directories(root / "var/tmp/ipdr");
    const std::string broken = "<CapabilityRsp><unclosed>\n";
    writeFile(root / "var/tmp/ipdr/Capability.xml", broken);
    fs::path in = input("in.csv", "1\n");
    auto result = file("d1.csv", in);
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.out.find("The xml capability file is invalid."), std::string::npos);
    EXPECT_EQ(readFile(root / "var/tmp/ipdr/Capability.xml"), broken);
}

// Under a root so long that no temporary file fits next to the capability file, every
// rewrite fails: a group added only in memory and a failed removal both end with -1.
TEST_F(ExporterRun, FailedCapabilityRewriteEndsWithMinusOne) {
    // Capability path = root + 28 characters, its lock file root + 33, the run's working
    // copy root + 34, a temporary file next to the capability file root + 36: a root of 4061
    // characters lets the first three be used and not the last (PATH_MAX 4096 with its zero
    // byte).
    constexpr size_t kRootLength = 4061;
    std::string longRoot = root.str();
    while (longRoot.size() < kRootLength) {
        size_t room = kRootLength - longRoot.size();
        // Segments of up to 200 characters; never leave a room of one (a lone "/").
        size_t take = room > 201 ? (room == 202 ? 199 : 200) : room - 1;
        longRoot += "/" + std::string(take, 'r');
        fs::create_directories(longRoot);
    }
    ASSERT_EQ(longRoot.size(), kRootLength);
    setenv("ONU_ROOT", longRoot.c_str(), 1);
    fs::create_directories(longRoot + "/var/tmp/ipdr");
    fs::create_directories(longRoot + "/tmp/ipdr");
    const std::string capability = longRoot + "/var/tmp/ipdr/Capability.xml";
    writeFile(capability, capabilityText({"g2"}));
    fs::path in = input("in.csv", "1\n");

    auto added = file("d1.csv", in);
    EXPECT_EQ(added.status, 255) << added.out << added.err;
    EXPECT_NE(added.err.find("create " + capability + " fail\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(groupDir / "g1-000000.ctrl"));

    fs::create_directories(longRoot + "/var/tmp/ipdr/g2");
    writeFile(longRoot + "/var/tmp/ipdr/g2/g2-range-file", "000000-000000\n");
    auto removed = runExporter({"-r", "g2"}, scratch);
    EXPECT_EQ(removed.status, 255) << removed.out << removed.err;
    EXPECT_EQ(readFile(capability), capabilityText({"g2"}));
    // The group folder is not left marked for removal: no later run removes it.
    EXPECT_EQ(readFile(longRoot + "/var/tmp/ipdr/g2/g2-range-file"), "000000-000000\n");
    EXPECT_FALSE(fs::exists(longRoot + "/var/tmp/ipdr/.g2.removing"));
}

// A run stopped between closing a control file and advancing the range file leaves the
// current control file closed: the next run finishes that step and files into the next.
TEST_F(ExporterRun, InterruptedRotationIsFinishedBeforeFiling) {
    fs::path in = input("in.csv", "1\n");
    ASSERT_EQ(file("d1.csv", in).status, 0);
    std::string closed = "Version 3\n";
    for (int d = 1; d <= 10; ++d) {
        writeFile(docPath(d), "1\n");
        closed += docPath(d) + "\n";
    }
    closed += "Version 3\n";
    writeFile(groupDir / "g1-000000.ctrl", closed);
    auto result = file("d11.csv", in);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(readFile(groupDir / "g1-000000.ctrl"), closed);
    EXPECT_EQ(readFile(groupDir / "g1-range-file"), "000000-000001");
    EXPECT_EQ(readFile(groupDir / "g1-000001.ctrl"), "Version 3\n" + docPath(11) + "\n");
    EXPECT_NE(result.out.find("controlFileLocation=" + (groupDir / "g1-000001.ctrl").string()),
              std::string::npos);
}

}  // namespace
