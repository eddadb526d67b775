// solar refuses, before anything else, a command line that names a watchdog it cannot feed:
// usage on standard error, status 2, and no pid file taken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "onu/testing/program_run.h"
#include "onu/testing/temp_root.h"

namespace {

TEST(CommandLine, WatchdogThatCannotBeFedIsRefused) {
    onu::testing::TempRoot root;
    const std::vector<std::vector<std::string>> lines = {
        {"-watchdog", "1", "60"},                       // unknown option
        {"-wdt", "77", "60"},                           // a descriptor that is not open
        {"-wdt", "seven", "60"},  {"-wdt", "1", "6O"},  // a period that is no number
        {"-wdt_fifo", "", "10"},
    };
    for (const std::vector<std::string>& args : lines) {
        std::vector<std::string> argv = {SOLAR_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const onu::testing::ProgramRun run = onu::testing::runProgram(argv, root.path() / "run");
        EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
        EXPECT_NE(run.err.find("usage: solar"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(root.path() / "var/run/vaziz.eza"));
}

}  // namespace
