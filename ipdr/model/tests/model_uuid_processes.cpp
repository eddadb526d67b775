// The UUID generator run as the exporter runs it, one process per UUID: distinct
// version-1 UUIDs across 1000 runs, the state carried between runs, and the safety of
// the shared state folder (private creation, no symlinks, atomic replacement).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "onu/testing/emulator.h"
#include "onu/testing/temp_root.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kUuidEpochOffset = 0x01B21DD213814000ull;

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The environment for uuid_print; `noLeakCheck` spares the sanitizer build the leak scan
// at exit, which dominates the cost of a thousand short runs.
std::vector<char*> childEnvironment(bool noLeakCheck, std::vector<std::string>* storage) {
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (noLeakCheck && std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) {
            asan = std::string(*e) + ":detect_leaks=0";
        } else {
            env.push_back(*e);
        }
    }
    if (noLeakCheck) {
        storage->push_back(asan);
        env.push_back(storage->back().data());
    }
    env.push_back(nullptr);
    return env;
}

// Starts uuid_print with stdout and stderr going to files in `scratch`.
pid_t start(const fs::path& scratch, const char* count = nullptr, bool noLeakCheck = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (scratch / "out").string(), err = (scratch / "err").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words{UUID_PRINT_PATH};
    if (count) words.push_back(count);
    words = onu::testing::withEmulator(words);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> storage;
    std::vector<char*> env = childEnvironment(noLeakCheck, &storage);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

RunResult runUuidPrint(const fs::path& scratch, const char* count = nullptr,
                       bool noLeakCheck = false) {
    RunResult run;
    const pid_t pid = start(scratch, count, noLeakCheck);
    if (pid < 0) return run;
    waitpid(pid, &run.status, 0);
    run.out = slurp(scratch / "out");
    run.err = slurp(scratch / "err");
    return run;
}

struct Decoded {
    std::uint64_t timestamp = 0;
    unsigned clockSeq = 0;  // the 14 bits carried in the UUID
    std::string node;       // 12 hex digits
    bool wellFormed = false;
};

Decoded decode(const std::string& text) {
    Decoded d;
    if (text.size() != 36) return d;
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = text[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return d;
    }
    const auto hex = [&](std::size_t at, std::size_t n) {
        return std::stoull(text.substr(at, n), nullptr, 16);
    };
    d.timestamp = (hex(15, 3) << 48) | (hex(9, 4) << 32) | hex(0, 8);
    d.clockSeq = static_cast<unsigned>(hex(19, 4) & 0x3FFF);
    d.node = text.substr(24);
    d.wellFormed = text[14] == '1' && std::string("89ab").find(text[19]) != std::string::npos;
    return d;
}

std::uint64_t nowUuidTime() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return static_cast<std::uint64_t>(us) * 10 + kUuidEpochOffset;
}

std::string hexOf(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0x0F];
    }
    return hex;
}

// The 16 bytes of the state file: timestamp and clock sequence big-endian.
std::string stateBytes(std::uint64_t timestamp, const std::string& node, unsigned clockSeq) {
    std::string bytes;
    for (int i = 7; i >= 0; --i) bytes += static_cast<char>(timestamp >> (8 * i));
    bytes += node;
    bytes += static_cast<char>(clockSeq >> 8);
    bytes += static_cast<char>(clockSeq);
    return bytes;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class UuidProcesses : public ::testing::Test {
  protected:
    onu::testing::TempRoot root;
    onu::testing::TempDir scratch;
    fs::path folder() const { return root.path() / "tmp" / "ipdr"; }
    void makeFolder(fs::perms perms = fs::perms::owner_all) {
        fs::create_directories(folder());
        fs::permissions(folder(), perms);
    }
};

TEST_F(UuidProcesses, ThousandRunsGiveDistinctVersion1UuidsAndKeepTheState) {
    // Under the target's emulator every run starts a whole emulated process (about a tenth
    // of a second each): there a hundred runs show that the state file is written and read
    // back in the target's byte order, and the native trees make all thousand.
    const int runs = onu::testing::underEmulator() ? 100 : 1000;
    std::set<std::string> seen;
    Decoded first, last;
    for (int i = 0; i < runs; ++i) {
        const std::uint64_t before = nowUuidTime();
        const RunResult run = runUuidPrint(scratch.path(), nullptr, true);
        const std::uint64_t after = nowUuidTime();
        ASSERT_EQ(run.status, 0) << "run " << i;
        ASSERT_EQ(run.out.size(), 37u) << "run " << i << ": " << run.out;
        const std::string text = run.out.substr(0, 36);
        if (i == 0) {
            EXPECT_EQ(run.err, "getUUID:49\ngetUUID:52\ngetUUID:55\n");
        }
        const Decoded d = decode(text);
        ASSERT_TRUE(d.wellFormed) << text;
        // Within a few seconds of now (the clock read by this test around the run).
        EXPECT_GE(d.timestamp + 30000000, before) << text;
        EXPECT_LE(d.timestamp, after + 30000000) << text;
        ASSERT_TRUE(seen.insert(text).second) << "duplicate " << text;
        if (i == 0) first = d;
        last = d;
        // The node and clock sequence come from the files of the first run.
        EXPECT_EQ(d.node, first.node) << text;
        EXPECT_EQ(d.clockSeq, first.clockSeq) << text;
    }
    EXPECT_NE(std::stoul(first.node.substr(0, 2), nullptr, 16) & 0x80, 0u);

    // The folder was made private; the files hold the last UUID's values.
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    const std::string state = slurp(folder() / "state");
    ASSERT_EQ(state.size(), 16u);
    EXPECT_EQ(hexOf(state.substr(8, 6)), last.node);
    std::uint64_t savedTimestamp = 0;
    for (int i = 0; i < 8; ++i) savedTimestamp = savedTimestamp << 8 | std::uint8_t(state[i]);
    EXPECT_EQ(savedTimestamp, last.timestamp);
    EXPECT_EQ(((std::uint8_t(state[14]) << 8) | std::uint8_t(state[15])) & 0x3FFF,
              int(last.clockSeq));
    EXPECT_EQ(hexOf(slurp(folder() / "nodeid")), first.node);
    // Nothing else is left in the folder (no temporary files).
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder()))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"nodeid", "state"}));
}

TEST_F(UuidProcesses, ManyUuidsInOneRunAreDistinctAndTraced) {
    const RunResult run = runUuidPrint(scratch.path(), "3000");
    ASSERT_EQ(run.status, 0);
    std::istringstream lines(run.out);
    std::set<std::string> seen;
    std::string firstLine;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(decode(line).wellFormed) << line;
        ASSERT_TRUE(seen.insert(line).second) << "duplicate " << line;
        if (firstLine.empty()) firstLine = line;
    }
    EXPECT_EQ(seen.size(), 3000u);
    // Within 10 seconds of UUID time only the first UUID of the run saved the state.
    const std::string state = slurp(folder() / "state");
    ASSERT_EQ(state.size(), 16u);
    std::uint64_t savedTimestamp = 0;
    for (int i = 0; i < 8; ++i) savedTimestamp = savedTimestamp << 8 | std::uint8_t(state[i]);
    EXPECT_EQ(savedTimestamp, decode(firstLine).timestamp);
    std::string traces;
    for (int i = 0; i < 3000; ++i) traces += "getUUID:49\ngetUUID:52\ngetUUID:55\n";
    EXPECT_EQ(run.err, traces);
}

TEST_F(UuidProcesses, SavedStateDecidesTheClockSequence) {
    const std::string node("\x81\x02\x03\x04\x05\x06", 6);
    const std::string otherNode("\x91\x12\x13\x14\x15\x16", 6);
    const struct {
        const char* what;
        std::int64_t offset;  // of the saved timestamp from now, in 100 ns
        bool sameNode;
        int expected;  // clock sequence in the UUID; -1: drawn afresh
    } kCases[] = {
        {"saved timestamp in the future: clock went back", 36000000000, true, 0x1235},
        {"saved timestamp in the past", -36000000000, true, 0x1234},
        {"node changed", -36000000000, false, -1},
    };
    for (const auto& c : kCases) {
        fs::remove_all(folder());
        makeFolder();
        writeFile(folder() / "nodeid", node);
        writeFile(folder() / "state",
                  stateBytes(nowUuidTime() + c.offset, c.sameNode ? node : otherNode, 0x1234));
        const RunResult run = runUuidPrint(scratch.path());
        ASSERT_EQ(run.status, 0) << c.what;
        const Decoded d = decode(run.out.substr(0, 36));
        EXPECT_EQ(d.node, hexOf(node)) << c.what;
        const std::string state = slurp(folder() / "state");
        ASSERT_EQ(state.size(), 16u) << c.what;
        EXPECT_EQ(state.substr(8, 6), node) << c.what;
        if (c.expected >= 0) {
            EXPECT_EQ(int(d.clockSeq), c.expected) << c.what;
        } else {
            EXPECT_NE(state.substr(14), std::string("\x12\x34", 2)) << c.what;
        }
    }
}

// Entries that another user could plant in the shared folder are never followed.
TEST_F(UuidProcesses, PlantedEntriesAreNeitherFollowedNorTrusted) {
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path victim = scratch.path() / "victim";

    // The folder itself a symlink: nothing is written through it.
    fs::create_directories(folder().parent_path());
    fs::create_directory_symlink(elsewhere, folder());
    RunResult run = runUuidPrint(scratch.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(decode(run.out.substr(0, 36)).wellFormed) << run.out;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove(folder());

    // A folder that others may write to is not used.
    makeFolder(fs::perms::all);
    run = runUuidPrint(scratch.path());
    EXPECT_TRUE(decode(run.out.substr(0, 36)).wellFormed) << run.out;
    EXPECT_TRUE(fs::is_empty(folder()));
    fs::remove_all(folder());

    // State and node files as symlinks: the target stays as it was; the links are
    // replaced by regular files.
    makeFolder();
    writeFile(victim, "precious");
    fs::create_symlink(victim, folder() / "state");
    fs::create_symlink(victim, folder() / "nodeid");
    run = runUuidPrint(scratch.path());
    EXPECT_TRUE(decode(run.out.substr(0, 36)).wellFormed) << run.out;
    EXPECT_EQ(slurp(victim), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder() / "state")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder() / "nodeid")));
    EXPECT_EQ(fs::file_size(folder() / "state"), 16u);
    fs::remove_all(folder());

    // A FIFO in place of the state file does not stall the run; a short node file reads
    // with zero bytes for what it lacks.
    makeFolder();
    ASSERT_EQ(mkfifo((folder() / "state").c_str(), 0600), 0);
    writeFile(folder() / "nodeid", "\x80\x01");
    run = runUuidPrint(scratch.path());
    EXPECT_EQ(decode(run.out.substr(0, 36)).node, "800100000000") << run.out;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder() / "state")));
}

// Runs killed at random moments leave either no state file or a whole one.
TEST_F(UuidProcesses, KilledRunsLeaveTheStateWhole) {
    std::mt19937 rng(4122);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    for (int i = 0; i < 150; ++i) {
        const pid_t pid = start(scratch.path());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const fs::path state = folder() / "state";
        if (fs::exists(state)) {
            ASSERT_EQ(fs::file_size(state), 16u) << "after kill " << i;
        }
    }
}

}  // namespace
