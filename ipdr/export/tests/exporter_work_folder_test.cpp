// The working folder "/tmp/ipdr" in the shared "/tmp": a folder planted there by another
// process, or files swapped in it while a run goes, never make the exporter write through a
// link or publish a capability file that is not its own.
#include <gtest/gtest.h>
#include <onu/testing/temp_root.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "exporter_invariants.h"
#include "exporter_process.h"

namespace fs = std::filesystem;
using exporter_test::capabilityText;
using exporter_test::readFile;
using exporter_test::writeFile;

namespace {

// A thread that runs `body` until it is destroyed (body watches `stop`).
class Racer {
  public:
    explicit Racer(std::function<void(const std::atomic<bool>& stop)> body)
        : thread_([this, body] { body(stop_); }) {}
    ~Racer() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class WorkFolder : public ::testing::Test {
  protected:
    onu::testing::TempRoot root;
    fs::path scratch = root / "scratch";
    fs::path work = root / "tmp/ipdr";
    fs::path elsewhere = root / "elsewhere";
    fs::path victim = root / "victim.txt";
    fs::path foreign = root / "foreign.xml";

    void SetUp() override {
        fs::create_directories(scratch);
        fs::create_directories(elsewhere);
        writeFile(elsewhere / "canary", "canary\n");
        writeFile(victim, "canary\n");
        // A capability file of another party's, with a group of its own.
        writeFile(foreign, capabilityText({"evil"}));
        writeFile(scratch / "in.csv", "a,b\n1,2\n");
    }

    exporter_test::RunResult file(const std::string& alias, const std::string& doc) {
        return exporter_test::runExporter(
            exporter_test::csvFilingArgs(alias, (root / "var/tmp/ipdr").string(), doc,
                                         scratch / "in.csv"),
            scratch);
    }

    // Nothing was written outside the unit's folders.
    void expectUntouched() {
        EXPECT_EQ(readFile(victim), "canary\n");
        EXPECT_EQ(exporter_test::filesBelow(elsewhere), std::vector<std::string>{"canary"});
        EXPECT_EQ(readFile(elsewhere / "canary"), "canary\n");
    }
};

TEST_F(WorkFolder, PlantedFoldersAreRefusedAndNothingIsWritten) {
    ASSERT_EQ(file("g1", "d1.csv").status, 0);
    const std::string published = readFile(root / "var/tmp/ipdr/Capability.xml");
    struct Plant {
        const char* what;
        const char* reason;
        std::function<void()> make;
    };
    std::vector<Plant> plants = {
        {"a link to another folder", "is a symbolic link",
         [&] { fs::create_directory_symlink(elsewhere, work); }},
        {"a folder open to everyone", "is writable by other users",
         [&] {
             fs::create_directory(work);
             chmod(work.c_str(), 0777);
         }},
        {"a folder its group may write", "is writable by other users",
         [&] {
             fs::create_directory(work);
             chmod(work.c_str(), 0770);
         }},
        {"a file", "is not a folder", [&] { writeFile(work, "x"); }},
    };
    if (geteuid() == 0) {
        plants.push_back({"another user's folder", "is not owned by this user", [&] {
                              fs::create_directory(work);
                              chmod(work.c_str(), 0700);
                              ASSERT_EQ(chown(work.c_str(), 65534, 65534), 0);
                          }});
    }
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        fs::remove_all(work);
        plant.make();
        const std::string refusal =
            "[VN-IPDR-FTP] Working folder " + work.string() + " " + plant.reason + ": refused\n";
        auto filed = file("g2", "d1.csv");
        EXPECT_EQ(filed.status, 255);
        EXPECT_NE(filed.err.find(refusal), std::string::npos) << filed.err;
        auto removed = exporter_test::runExporter({"-r", "g1"}, scratch);
        EXPECT_EQ(removed.status, 255);
        EXPECT_NE(removed.err.find(refusal), std::string::npos) << removed.err;
        EXPECT_EQ(readFile(root / "var/tmp/ipdr/Capability.xml"), published);
        EXPECT_FALSE(fs::exists(root / "var/tmp/ipdr/g2"));
        expectUntouched();
    }

    // The capability reader alone refuses a linked working folder too.
    fs::remove_all(work);
    fs::create_directory_symlink(elsewhere, work);
    ListErrorNode* list = newListErrorNode();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CapabilityFile* read = readCapabilityFile(
        list, ("file://" + (root / "var/tmp/ipdr/Capability.xml").string()).c_str());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, nullptr);
    std::vector<int> codes;
    for (const ListErrorNode* node = list; node; node = node->next) {
        if (node->error) codes.push_back(node->error->code);
    }
    EXPECT_EQ(codes, std::vector<int>{2005});
    freeCapabilityFile(read);
    freeListErrorNode(list);
    expectUntouched();

    // Once the folder is the exporter's own again, runs go on.
    fs::remove(work);
    EXPECT_EQ(file("g2", "d1.csv").status, 0);
}

// Another process of the same user swaps every file that appears in the working folder for a
// link (to a file it wants overwritten, or to a capability file of its own), and swaps the
// folder itself for a link to another folder and back. Every run either works through its
// own descriptors or refuses.
TEST_F(WorkFolder, FilesAndTheFolderSwappedForLinksDuringRunsAreNeverUsed) {
    exporter_test::skipLeakCheckInChildren();
    ASSERT_EQ(file("g1", "d0.csv").status, 0);
    std::atomic<int> swaps{0};
    {
        Racer racer([&](const std::atomic<bool>& stop) {
            const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (watch < 0) return;
            inotify_add_watch(watch, work.c_str(), IN_CREATE);
            alignas(inotify_event) char events[4096];
            bool toVictim = true;
            while (!stop) {
                pollfd ready{watch, POLLIN, 0};
                if (poll(&ready, 1, 5) <= 0) continue;
                ssize_t size = read(watch, events, sizeof events);
                for (ssize_t at = 0; at < size;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    if (event->len == 0) continue;
                    const fs::path planted = work / event->name;
                    struct stat info {};
                    // Its own links need no second swap.
                    if (lstat(planted.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) continue;
                    ::unlink(planted.c_str());
                    if (::symlink((toVictim ? victim : foreign).c_str(), planted.c_str()) == 0) {
                        ++swaps;
                    }
                    toVictim = !toVictim;
                }
            }
            close(watch);
        });
        std::set<std::string> filed = {"g1"};
        for (int n = 1; n <= 20; ++n) {
            const std::string alias = n % 2 ? "g1" : "g2";
            auto run = file(alias, "d" + std::to_string(n) + ".csv");
            ASSERT_EQ(run.status, 0) << n << "\n" << run.out << run.err;
            filed.insert(alias);
            ASSERT_EQ(exporter_test::capabilityGroups(root.path()), filed);
            ASSERT_EQ(readFile(victim), "canary\n");
        }
    }
    RecordProperty("file_swaps", swaps.load());

    // The folder itself swapped for a link to another folder and back while runs go on.
    int refused = 0;
    {
        Racer racer([&](const std::atomic<bool>& stop) {
            const fs::path moved = root / "tmp/ipdr-moved";
            while (!stop) {
                if (::rename(work.c_str(), moved.c_str()) == 0) {
                    ::symlink(elsewhere.c_str(), work.c_str());
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    ::unlink(work.c_str());
                    ::rename(moved.c_str(), work.c_str());
                }
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        for (int n = 21; n <= 40; ++n) {
            auto run = file("g1", "d" + std::to_string(n) + ".csv");
            if (run.status != 0) {
                ++refused;
                EXPECT_EQ(run.status, 255);
                EXPECT_NE(run.err.find(": refused\n"), std::string::npos) << run.err;
            }
            EXPECT_EQ(exporter_test::capabilityGroups(root.path()),
                      (std::set<std::string>{"g1", "g2"}));
            EXPECT_EQ(exporter_test::filesBelow(elsewhere), std::vector<std::string>{"canary"});
        }
    }
    RecordProperty("refused_runs", refused);
    expectUntouched();
    EXPECT_EQ(exporter_test::groupInconsistency(root.path(), "g1", false), "");
}

}  // namespace
