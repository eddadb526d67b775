// SLIC register writes through the board's `reg` command, found on PATH and waited for;
// their results are not looked at.
#include "slic_commands.h"

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Connects or disconnects the two ports by running `reg` once for each row of a table, in table
// order. Every child is waited for before the next starts, so the writes cannot overtake one
// another. A command that cannot be started is reported on standard error, and the remaining rows
// are still tried.
extern char** environ;

namespace ringtest {
namespace {

struct RegWrite {
    const char* port;
    const char* value;
};

constexpr const char* kRegister = "64";

constexpr std::array<RegWrite, 4> kConnect{{{"0", "0"}, {"0", "2"}, {"1", "2"}, {"1", "0"}}};
constexpr std::array<RegWrite, 4> kDisconnect{{{"0", "0"}, {"0", "0"}, {"1", "2"}, {"1", "2"}}};

void reg(const RegWrite& write) {
    char* argv[] = {const_cast<char*>("reg"), const_cast<char*>(write.port),
                    const_cast<char*>(kRegister), const_cast<char*>(write.value), nullptr};
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, "reg", nullptr, nullptr, argv, environ);
    if (error != 0) {
        std::fprintf(stderr, "ringtest: cannot run reg: %s\n", std::strerror(error));
        return;
    }
    int status = 0;
    // A signal may interrupt the wait; repeating it keeps the order and reaps the child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void slicConnect() {
    for (const RegWrite& write : kConnect) reg(write);
}

void slicDisconnect() {
    for (const RegWrite& write : kDisconnect) reg(write);
}

}  // namespace ringtest
