// The pid file: the lock held for the daemon's life, the signal only to an older solar.
#include "callmgr/pid_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "onu/testing/file_text.h"
#include "onu/testing/temp_root.h"

namespace {

using callmgr::PidFileOptions;

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class PidFile : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(root.path() / "var/run"); }
    void TearDown() override {
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
        }
    }

    std::filesystem::path path() const { return root.path() / "var/run/vaziz.eza"; }

    // A child named `name` that locks the pid file, writes its id and waits for a signal.
    void startHolder(const char* name) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            prctl(PR_SET_NAME, name);
            const int fd = open(path().c_str(), O_RDWR | O_CREAT, 0644);
            flock(fd, LOCK_EX);
            const std::string text = std::to_string(getpid()) + "\n";
            if (write(fd, text.data(), text.size()) < 0) _exit(3);
            if (write(ready[1], "r", 1) < 0) _exit(3);
            for (;;) pause();
        }
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        close(ready[1]);
    }

    // How the holder ended: its terminating signal, or 0 while it still runs.
    int holderSignal() {
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (waitpid(holder, &status, WNOHANG) == holder) {
                holder = -1;
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            }
            usleep(5000);
        }
        return 0;
    }

    onu::testing::TempRoot root;
    pid_t holder = -1;
};

TEST_F(PidFile, OlderSolarIsStoppedAndTheLockTaken) {
    startHolder("solar");
    const int fd = callmgr::qlx_pid_file_setup();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(holderSignal(), SIGTERM);
    EXPECT_EQ(onu::testing::readFile(path()), std::to_string(getpid()) + "\n");
    // The lock stays with this process while the descriptor is open.
    const int other = open(path().c_str(), O_RDONLY);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    close(fd);
}

TEST_F(PidFile, AnotherProgramHoldingTheLockGetsNoSignal) {
    startHolder("notsolar");
    PidFileOptions options;
    options.waitMs = 100;
    EXPECT_EQ(callmgr::qlx_pid_file_setup(options), -1);
    EXPECT_EQ(holderSignal(), 0);
}

TEST_F(PidFile, StaleIdsGetNoSignal) {
    // A live process named solar whose id the file names, but that holds no lock: the id
    // is stale (reused), so nothing is signalled.
    startHolder("solar");
    const std::string liveId = std::to_string(holder);
    kill(holder, SIGSTOP);
    for (const std::string& text : {std::string("1\n"), std::string("0"), std::string("junk"),
                                    std::string("99999999999999999999"), liveId + "\n"}) {
        const std::filesystem::path lone = root.path() / "var/run/lone.pid";
        writeFile(lone, text);
        PidFileOptions options;
        options.path = "/var/run/lone.pid";
        const int fd = callmgr::qlx_pid_file_setup(options);
        ASSERT_GE(fd, 0) << text;
        EXPECT_EQ(onu::testing::readFile(lone), std::to_string(getpid()) + "\n");
        close(fd);
    }
    kill(holder, SIGCONT);
    EXPECT_EQ(holderSignal(), 0);
}

TEST_F(PidFile, SymbolicLinkIsNotFollowed) {
    const std::filesystem::path target = root.path() / "target";
    writeFile(target, "keep");
    std::filesystem::create_symlink(target, path());
    EXPECT_EQ(callmgr::qlx_pid_file_setup(), -1);
    EXPECT_EQ(onu::testing::readFile(target), "keep");
}

}  // namespace
