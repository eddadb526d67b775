// The exporter run on a unit whose clock was set back before 1970 (a library preloaded into
// the run moves its wall clock): such a run writes and lists no document, since nothing
// could read it back; a clock just after the start of 1970 files a readable one.
#include <gtest/gtest.h>
#include <onu/testing/scoped_env.h>
#include <onu/testing/temp_root.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "exporter_invariants.h"
#include "exporter_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kSample = std::string(ONU_SOURCE_DIR) + "/samples/ipdr/input/voip-calls.csv";

class ExporterClock : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(scratch);
        // The sample names its schema relative to the source tree.
        std::string text = exporter_test::readFile(kSample);
        exporter_test::writeFile(input, std::string(ONU_SOURCE_DIR) + "/" + text);
    }

    // One run with the wall clock at `utcSeconds` (seconds since 1970, then moving on).
    exporter_test::RunResult fileAt(long long utcSeconds, const std::string& doc, int encoding) {
        const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        const std::string shift = std::to_string(utcSeconds - now);
        // Under the emulator the preload is the emulated program's, not the emulator's.
        const char* preload = onu::testing::underEmulator() ? "QEMU_SET_ENV" : "LD_PRELOAD";
        const std::string preloadValue = onu::testing::underEmulator()
                                             ? std::string("LD_PRELOAD=") + IPDR_CLOCK_SHIFT_PATH +
                                                   ",IPDR_TEST_CLOCK_SHIFT_S=" + shift
                                             : std::string(IPDR_CLOCK_SHIFT_PATH);
        const onu::testing::ScopedEnv preloaded(preload, preloadValue);
        const onu::testing::ScopedEnv shifted("IPDR_TEST_CLOCK_SHIFT_S", shift);
        return exporter_test::runExporter(
            {"-a", "g1", "-c", control, "-d", "/report/" + doc, "-e", std::to_string(encoding),
             "-f", "x", "-i", input.string()},
            scratch);
    }

    onu::testing::TempRoot root;
    fs::path scratch = root / "scratch";
    fs::path input = scratch / "in.csv";
    std::string control = (root / "var/tmp/ipdr").string() + "/";
};

TEST_F(ExporterClock, ADocumentIsFiledOnlyWhenItsTimesCanBeReadBack) {
    struct Case {
        const char* what;
        long long utcSeconds;
        bool filed;
    };
    const Case cases[] = {
        {"an hour before 1970", -3600, false},
        {"a year before 1970", -366LL * 86400, false},
        {"ten seconds into 1970", 10, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const int encoding : {0, 1}) {
            const char* type = encoding == 0 ? "XDR" : "XML";
            SCOPED_TRACE(std::string(c.what) + ", " + type);
            const std::string doc = std::string(type) + "/d" + std::to_string(++n);
            const fs::path document = root / "var/tmp/ipdr/g1/report" / doc;
            auto result = fileAt(c.utcSeconds, doc, encoding);
            const std::string listed =
                exporter_test::readFile(root / "var/tmp/ipdr/g1/g1-000000.ctrl");
            if (!c.filed) {
                EXPECT_EQ(result.status, 255) << result.out << result.err;
                EXPECT_NE(result.err.find("the system clock reads 19"), std::string::npos)
                    << result.err;
                EXPECT_NE(result.err.find("no document is written until the clock is set"),
                          std::string::npos)
                    << result.err;
                EXPECT_FALSE(fs::exists(document));
                EXPECT_EQ(listed.find(document.string()), std::string::npos);
            } else {
                ASSERT_EQ(result.status, 0) << result.out << result.err;
                EXPECT_NE(listed.find(document.string() + "\n"), std::string::npos);
                // The project's own reader takes it back.
                const fs::path out = scratch / ("csv" + std::to_string(n));
                fs::create_directories(out);
                std::string command;
                for (const std::string& word : exporter_test::programCommand(IPDR_DOC_TO_CSV_PATH))
                    command += word + " ";
                command += "'" + document.string() + "' -doctype " + type + " -outFiledir '" +
                           out.string() + "' >/dev/null 2>&1";
                EXPECT_EQ(std::system(command.c_str()), 0) << command;
                EXPECT_TRUE(fs::exists(out / "VoIP-Type.csv"));
            }
            EXPECT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
        }
    }
}

}  // namespace
