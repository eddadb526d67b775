// voip_cfgserver: stand-in for the unit's configuration server.
//
// Creates the configuration segment (lines x 7558 + 2923 bytes) and its set of two
// semaphores under ftok(/bin/VoIP_pelagon, 63) below ONU_ROOT, the way the call manager's
// client expects them: the segment first, filled from the settings file, then the
// semaphores, with the access lock (1) at 1 and the initialisation gate (0) opened last.
// Then it reads further settings from standard input, one per line, writes each under the
// access lock and answers "ok" or "error: <why>". At the end of its input, or on SIGTERM or
// SIGINT, it removes the segment and the semaphores and ends.
//
//   voip_cfgserver [-l lines] [-f settings-file]
//
// The settings are "name=value" lines (settings.h). The key file is created when missing.
// It prints "ready" once the gate is open. What an earlier server or call manager left
// under the key file's keys is removed first, as a unit starts without it.
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "callmgr/flash_config_layout.h"
#include "callmgr/line_state_layout.h"
#include "onu/rooted_path.h"
#include "settings.h"

namespace flash = callmgr::flash;

namespace {

// The gate stays open for this many client starts (each start takes one, given back when
// the client's process ends).
constexpr int kGateOpenings = 1024;

volatile sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

union SemaphoreValue {
    int val;
    semid_ds* buf;
    unsigned short* array;
};

struct Server {
    key_t key = -1;
    int segmentId = -1;
    int semaphores = -1;
    uint8_t* segment = nullptr;
    std::size_t size = 0;
    int lines = 1;

    ~Server() {
        if (segment) shmdt(segment);
        if (segmentId != -1) shmctl(segmentId, IPC_RMID, nullptr);
        if (semaphores != -1) semctl(semaphores, 0, IPC_RMID);
    }

    bool lock(short delta) {
        sembuf step{flash::kAccessLock, delta, SEM_UNDO};
        while (semop(semaphores, &step, 1) == -1) {
            if (errno != EINTR) return false;
        }
        return true;
    }
};

int fail(const char* what) {
    std::fprintf(stderr, "voip_cfgserver: %s: %s\n", what, std::strerror(errno));
    return 1;
}

// Removes what an earlier server left under the key.
void removeStale(key_t key) {
    const int segment = shmget(key, 0, 0);
    if (segment != -1) shmctl(segment, IPC_RMID, nullptr);
    const int semaphores = semget(key, 0, 0);
    if (semaphores != -1) semctl(semaphores, 0, IPC_RMID);
}

bool loadFile(Server& server, const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "voip_cfgserver: cannot read %s\n", path);
        return false;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::string error;
        if (cfgserver::applySetting(server.segment, server.size, server.lines, line, error) ==
            cfgserver::Outcome::Rejected) {
            std::fprintf(stderr, "voip_cfgserver: %s:%d: %s\n", path, number, error.c_str());
            return false;
        }
    }
    return true;
}

// One line of standard input; false at its end or on a stop signal.
bool readLine(std::string& line) {
    line.clear();
    for (;;) {
        char c;
        const ssize_t n = ::read(0, &c, 1);
        if (n == 1) {
            if (c == '\n') return true;
            line.push_back(c);
            continue;
        }
        if (n == -1 && errno == EINTR && !g_stop) continue;
        return !line.empty() && n == 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Server server;
    const char* file = nullptr;
    int option;
    while ((option = getopt(argc, argv, "l:f:")) != -1) {
        if (option == 'l' && (std::strcmp(optarg, "1") == 0 || std::strcmp(optarg, "2") == 0)) {
            server.lines = *optarg - '0';
        } else if (option == 'f') {
            file = optarg;
        } else {
            std::fprintf(stderr, "usage: %s [-l 1|2] [-f settings-file]\n", argv[0]);
            return 2;
        }
    }

    struct sigaction action {};
    action.sa_handler = onSignal;  // no SA_RESTART: a signal ends the wait for input
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const std::string keyPath = onu::rootedPath(flash::kKeyPath);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(keyPath).parent_path(), ignored);
    const int keyFile = open(keyPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
    if (keyFile == -1) return fail(keyPath.c_str());
    close(keyFile);
    server.key = ftok(keyPath.c_str(), flash::kKeyId);
    if (server.key == -1) return fail("ftok");
    removeStale(server.key);
    // A unit starts without the line-state share either: one left under the same key (by a
    // unit whose key file had this inode before) would show its counters.
    const key_t shareKey = ftok(keyPath.c_str(), callmgr::line_state::kKeyId);
    if (shareKey != -1) removeStale(shareKey);

    server.size = flash::segmentSize(server.lines);
    server.segmentId = shmget(server.key, server.size, IPC_CREAT | IPC_EXCL | 0644);
    if (server.segmentId == -1) return fail("shmget");
    void* attached = shmat(server.segmentId, nullptr, 0);
    if (attached == reinterpret_cast<void*>(-1)) return fail("shmat");
    server.segment = static_cast<uint8_t*>(attached);
    std::memset(server.segment, 0, server.size);
    if (file && !loadFile(server, file)) return 1;

    server.semaphores = semget(server.key, 2, IPC_CREAT | IPC_EXCL | 0666);
    if (server.semaphores == -1) return fail("semget");
    SemaphoreValue unlocked{1};
    SemaphoreValue open{kGateOpenings};
    if (semctl(server.semaphores, flash::kAccessLock, SETVAL, unlocked) == -1 ||
        semctl(server.semaphores, flash::kInitGate, SETVAL, open) == -1) {
        return fail("semctl");
    }
    std::printf("ready\n");
    std::fflush(stdout);

    for (std::string line; !g_stop && readLine(line);) {
        std::string error;
        if (!server.lock(-1)) return fail("semop");
        const cfgserver::Outcome outcome =
            cfgserver::applySetting(server.segment, server.size, server.lines, line, error);
        server.lock(1);
        if (outcome == cfgserver::Outcome::Applied) std::printf("ok\n");
        if (outcome == cfgserver::Outcome::Rejected) std::printf("error: %s\n", error.c_str());
        std::fflush(stdout);
    }
    return 0;
}
