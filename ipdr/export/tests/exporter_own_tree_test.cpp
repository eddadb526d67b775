// The exporter runs as root in folders every local process may write ("/var/tmp"): folders
// and files that another user planted, or swapped for links, make each run refuse, naming
// what it refuses, and nothing outside the exporter's own tree is created, changed, read into
// its files or deleted.
#include <gtest/gtest.h>
#include <onu/testing/temp_root.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "exporter_invariants.h"
#include "exporter_process.h"

namespace fs = std::filesystem;
using exporter_test::readFile;
using exporter_test::writeFile;

namespace {

constexpr uid_t kOtherUser = 65534;
constexpr const char* kSecret = "SECRET-4f1c9a\n";

// One unit's root with a group g1 holding one document, a folder only root may enter holding
// files named like the exporter's temporary files, and a file only root may read.
struct Tree {
    onu::testing::TempRoot root;
    fs::path scratch = root / "scratch";
    fs::path ipdr = root / "var/tmp/ipdr";
    fs::path group = ipdr / "g1";
    fs::path elsewhere = root / "elsewhere";
    fs::path secret = root / "secret";

    Tree() {
        fs::create_directories(scratch);
        writeFile(scratch / "in.csv", "a,b\n1,2\n");
        fs::create_directories(elsewhere / "a");
        writeFile(elsewhere / "canary", "canary\n");
        writeFile(elsewhere / ".bashrc.backup", "keep\n");
        writeFile(elsewhere / "a/.notes.tmp123", "keep\n");
        ::chmod(elsewhere.c_str(), 0700);
        writeFile(secret, kSecret);
        ::chmod(secret.c_str(), 0600);
    }

    exporter_test::RunResult file(const std::string& doc) {
        return exporter_test::runExporter(
            exporter_test::csvFilingArgs("g1", ipdr.string() + "/", doc, scratch / "in.csv"),
            scratch);
    }

    // Every file below `folder` with its content, links not followed.
    static std::map<std::string, std::string> contents(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file() && !entry.is_symlink()) {
                files[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
            }
        }
        return files;
    }

    // The first file of the unit's folders (links not followed) holding the secret, or "".
    std::string secretHolder() const {
        for (const char* part : {"var", "tmp"}) {
            if (!fs::exists(root / part)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(root / part)) {
                if (!entry.is_symlink() && entry.is_regular_file() &&
                    readFile(entry.path()).find(kSecret) != std::string::npos) {
                    return entry.path().string();
                }
            }
        }
        return "";
    }
};

struct Plant {
    const char* what;
    // The path the refusal names, from the unit's root, and why.
    const char* named;
    const char* why;
    std::function<void(Tree&)> make;
    bool needsRoot = false;  // the plant is another user's (chown)
};

void chownToOther(const fs::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
}

// `path` goes (kept aside under the scratch folder) and a link to `target` takes its place.
void swapForLink(Tree& t, const fs::path& path, const fs::path& target) {
    fs::rename(path, t.scratch / "aside");
    fs::create_symlink(target, path);
}

TEST(OwnTree, PlantedFoldersAndLinksAreRefusedAndNothingOutsideIsTouched) {
    const std::vector<Plant> plants = {
        {"capability folder made first by another user", "var/tmp/ipdr",
         "is not owned by this user",
         [](Tree& t) {
             fs::remove_all(t.ipdr);
             fs::create_directories(t.ipdr);
             chownToOther(t.ipdr);
         },
         true},
        {"capability folder a link", "var/tmp/ipdr", "is a symbolic link",
         [](Tree& t) { swapForLink(t, t.ipdr, t.elsewhere); }},
        {"group folder made by another user", "var/tmp/ipdr/g1", "is not owned by this user",
         [](Tree& t) { chownToOther(t.group); }, true},
        {"group folder its group may write", "var/tmp/ipdr/g1", "is writable by other users",
         [](Tree& t) { ::chmod(t.group.c_str(), 0775); }},
        {"group folder a link to a folder with temporary-looking files", "var/tmp/ipdr/g1",
         "is a symbolic link", [](Tree& t) { swapForLink(t, t.group, t.elsewhere); }},
        {"report folder a link", "var/tmp/ipdr/g1/report", "is a symbolic link",
         [](Tree& t) { swapForLink(t, t.group / "report", t.elsewhere); }},
        {"report folder of the encoding a link", "var/tmp/ipdr/g1/report/CSV", "is a symbolic link",
         [](Tree& t) { swapForLink(t, t.group / "report/CSV", t.elsewhere); }},
        {"report folder made by another user", "var/tmp/ipdr/g1/report",
         "is not owned by this user", [](Tree& t) { chownToOther(t.group / "report"); }, true},
        {"control file a link to a secret", "var/tmp/ipdr/g1/g1-000000.ctrl", "is a symbolic link",
         [](Tree& t) { swapForLink(t, t.group / "g1-000000.ctrl", t.secret); }},
        {"range file a link to a secret", "var/tmp/ipdr/g1/g1-range-file", "is a symbolic link",
         [](Tree& t) { swapForLink(t, t.group / "g1-range-file", t.secret); }},
        {"capability file a link to a secret", "var/tmp/ipdr/Capability.xml", "is a symbolic link",
         [](Tree& t) { swapForLink(t, t.ipdr / "Capability.xml", t.secret); }},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        if (plant.needsRoot && ::geteuid() != 0) continue;
        Tree t;
        ASSERT_EQ(t.file("d1.csv").status, 0);
        plant.make(t);
        if (::testing::Test::HasFatalFailure()) return;
        const auto outside = Tree::contents(t.elsewhere);
        const std::string refusal = (t.root / plant.named).string() + " " + plant.why;

        auto filed = t.file("d2.csv");
        EXPECT_EQ(filed.status, 255);
        EXPECT_NE(filed.err.find(refusal), std::string::npos) << filed.err;
        auto removed = exporter_test::runExporter({"-r", "g1"}, t.scratch);
        EXPECT_EQ(removed.status, 255);
        EXPECT_NE(removed.err.find(refusal), std::string::npos) << removed.err;
        // Whatever the runs did, they did it in the exporter's own tree only.
        EXPECT_EQ(Tree::contents(t.elsewhere), outside);
        EXPECT_EQ(readFile(t.secret), kSecret);
        EXPECT_EQ(t.secretHolder(), "");
    }
}

// A removal deletes nothing of another user's: a folder of theirs below the group's folder
// makes it refuse, and the group stays whole.
TEST(OwnTree, RemovalRefusesAGroupHoldingAnotherUsersFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folder";
    Tree t;
    ASSERT_EQ(t.file("d1.csv").status, 0);
    fs::create_directories(t.group / "report/CSV/theirs");
    writeFile(t.group / "report/CSV/theirs/notes", "theirs\n");
    chownToOther(t.group / "report/CSV/theirs");
    auto removed = exporter_test::runExporter({"-r", "g1"}, t.scratch);
    EXPECT_EQ(removed.status, 255);
    EXPECT_NE(removed.err.find((t.group / "report/CSV/theirs").string() +
                               " is not owned by this user: refused"),
              std::string::npos)
        << removed.err;
    EXPECT_EQ(readFile(t.group / "report/CSV/theirs/notes"), "theirs\n");
    EXPECT_EQ(exporter_test::capabilityGroups(t.root.path()), std::set<std::string>{"g1"});
    EXPECT_EQ(readFile(t.group / "report/CSV/d1.csv"), "a,b\n1,2\n");
}

}  // namespace
