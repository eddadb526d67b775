// The csv stores shared with other processes: a lock held elsewhere makes an operation give
// up within its bound, and a writer killed in the middle of a write-back leaves the old or
// the new file, never a mix.
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "callmgr/csv_stores.h"
#include "csv_fixture.h"

namespace {

using csvtest::CsvTest;
using Clock = std::chrono::steady_clock;

class CsvSharingTest : public CsvTest {};

TEST_F(CsvSharingTest, ALockHeldElsewhereIsWaitedForOnlyWithinTheBound) {
    master("2,/data/calllog.csv,10\r\n");
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const std::string masterPath = (root.path() / "etc/config.csv").string();
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Another user of the stores: holds the master file's lock until told to stop.
        const int fd = open(masterPath.c_str(), O_RDONLY);
        char byte = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    testing::internal::CaptureStdout();
    const auto started = Clock::now();
    EXPECT_EQ(csv_api_call_start("1", "a", "b", "Outgoing", 10), -1);
    const auto waited = Clock::now() - started;
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("stays locked by another user"), std::string::npos) << log;
    // The policy tries 25 times 10 ms apart: 10 s is far above what a loaded machine adds to
    // that, and far below waiting for the holder, who never lets go by itself.
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_FALSE(exists("/data/calllog.csv"));

    (void)!::write(release[1], "x", 1);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(csv_api_call_start("1", "a", "b", "Outgoing", 10), 0);
    EXPECT_EQ(read("/data/calllog.csv"), "1,active,a,b,Outgoing,10,\r\n");
}

// The lines of version v of a store of n lines: "v,i".
std::string version(int v, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::to_string(v) + "," + std::to_string(i) + "\r\n";
    return text;
}

TEST_F(CsvSharingTest, AWriterKilledDuringWriteBackLeavesAWholeFile) {
    constexpr int kLines = 10000;
    master("7,/data/big.csv,10000\r\n");
    write("/data/big.csv", version(0, kLines));
    for (int round = 0; round < 6; ++round) {
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // Rewrites the whole store with ever newer versions until killed.
            for (int v = 1;; ++v) {
                if (csv_load_config("/etc/config.csv") != 0) _exit(1);
                csv_cf* cf = csv_lookup_csv_file(7, 1);
                const std::string number = std::to_string(v);
                for (int i = 0; i < cf->content.count; ++i) {
                    csv_replace_items(cf, i, 0, number.c_str(), -1);
                }
                csv_write_back(cf);
                csv_done();
            }
        }
        // Readers meanwhile see whole versions only, then the writer dies at a random point.
        const auto until = Clock::now() + std::chrono::milliseconds(20 + round * 17);
        int reads = 0;
        while (Clock::now() < until) {
            const std::string text = read("/data/big.csv");
            const int v = std::atoi(text.c_str());
            ASSERT_EQ(text, version(v, kLines))
                << "read " << reads << ": " << text.size() << " bytes, version " << v;
            ++reads;
        }
        kill(writer, SIGKILL);
        int status = 0;
        waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string text = read("/data/big.csv");
        const int v = std::atoi(text.c_str());
        EXPECT_EQ(text, version(v, kLines))
            << "round " << round << ": " << text.size() << " bytes, version " << v;
    }
}

}  // namespace
