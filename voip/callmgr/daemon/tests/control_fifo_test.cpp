// The control FIFO is made private to the daemon's user and refused when its path holds
// anything else: a link, a plain file, another user's FIFO.
#include "callmgr/control_fifo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "onu/testing/host_tools.h"
#include "onu/testing/temp_root.h"

namespace {

unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

class ControlFifoFile : public ::testing::Test {
  protected:
    std::filesystem::path path() const { return dir.path() / "control.fifo"; }
    onu::testing::TempDir dir;
};

TEST_F(ControlFifoFile, MadeOrTakenWithMode0600) {
    int fd = callmgr::openControlFifo(path().string());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(modeOf(path()), 0600u);
    close(fd);
    // A FIFO of this user left with a wider mode by an earlier version is narrowed.
    chmod(path().c_str(), 0666);
    fd = callmgr::openControlFifo(path().string());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(modeOf(path()), 0600u);
    close(fd);
}

TEST_F(ControlFifoFile, AnythingElseAtThePathIsRefused) {
    const std::filesystem::path target = dir.path() / "target";
    ASSERT_EQ(mkfifo(target.c_str(), 0644), 0);
    chmod(target.c_str(), 0644);
    std::filesystem::create_symlink(target, path());
    EXPECT_EQ(callmgr::openControlFifo(path().string()), -1);
    EXPECT_EQ(modeOf(target), 0644u);  // not followed
    std::filesystem::remove(path());
    std::ofstream(path()) << "x\n";
    EXPECT_EQ(callmgr::openControlFifo(path().string()), -1);
}

TEST_F(ControlFifoFile, AnotherUsersFifoIsRefused) {
    ONU_NEED(onu::testing::missingRoot());
    ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
    ASSERT_EQ(chown(path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(callmgr::openControlFifo(path().string()), -1);
}

}  // namespace
