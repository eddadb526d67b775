// What a run finds in its group's folder: listed documents and the leftovers of killed runs.
#include "group_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <utility>
#include <vector>

#include "control_file_lines.h"
#include "exporter_names.h"
#include "exporter_paths.h"
#include "ipdr/export/control_files.h"
#include "onu/atomic_file.h"
#include "onu/private_folder.h"
#include "own_folders.h"
#include "work_folder.h"

namespace ipdr::exporter {
namespace {

// Folders below a group's folder deeper than this are not searched for leftovers.
constexpr int kMaxFolderDepth = 16;

using FileId = std::pair<dev_t, ino_t>;
using onu::UniqueFd;

// A group's folder, opened only when it is one of the exporter's own (not through a link).
UniqueFd openFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && onu::foreignFolderReason(fd, true)) {
        ::close(fd);
        return UniqueFd(-1);
    }
    return UniqueFd(fd);
}

// A control file's pending deletion: "." + its name + the suffix; the name goes to *of.
bool isPendingDeletionName(const std::string& name, std::string* of = nullptr) {
    const std::string_view suffix = ipdr::detail::kPendingDeletionSuffix;
    if (name.size() <= suffix.size() + 1 || name.front() != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    if (of) *of = name.substr(1, name.size() - 1 - suffix.size());
    return true;
}

// Removes the temporary files in the open folder `fd` and the folders below it. Only the
// folders of the exporter's own are entered (never through a link), and only regular files
// of its own user with a temporary name go: no other user could have made them there.
void removeTemporaryFiles(int fd, const std::set<FileId>& listed, int depth) {
    for (const std::string& name : folderEntries(fd)) {
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        std::string base;
        if (S_ISDIR(info.st_mode) && depth < kMaxFolderDepth) {
            UniqueFd below(
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (below.get() >= 0 && !onu::foreignFolderReason(below.get(), true)) {
                removeTemporaryFiles(below.get(), listed, depth + 1);
            }
        } else if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                   isTemporaryName(name, &base)) {
            // A document published under its name while its temporary name still links to
            // it: its run was stopped before it listed the document, so the document goes too.
            struct stat published {};
            const FileId id(info.st_dev, info.st_ino);
            if (::fstatat(fd, base.c_str(), &published, AT_SYMLINK_NOFOLLOW) == 0 &&
                FileId(published.st_dev, published.st_ino) == id && !listed.count(id)) {
                ::unlinkat(fd, base.c_str(), 0);
            }
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
}

// Removes the temporary files of `base` in the open folder `fd` (not below it).
void removeTemporaryFilesOf(int fd, const std::string& base) {
    if (fd < 0) return;
    for (const std::string& name : folderEntries(fd)) {
        std::string of;
        if (isTemporaryName(name, &of) && of == base) ::unlinkat(fd, name.c_str(), 0);
    }
}

}  // namespace

std::set<std::string> listedDocuments(const std::string& folder, const SubscriptionGroup* group) {
    std::set<std::string> listed;
    UniqueFd fd = openFolder(folder);
    if (fd.get() < 0 || !group) return listed;
    for (const std::string& name : folderEntries(fd.get())) {
        if (!isControlFileName(name, group)) continue;
        std::vector<std::string> documents;
        ipdr::detail::readDocumentLines(folder + "/" + name, &documents);
        listed.insert(documents.begin(), documents.end());
    }
    return listed;
}

bool ownFilesAreFiles(const std::string& folder, const SubscriptionGroup* group) {
    UniqueFd fd = openFolder(folder);
    if (fd.get() < 0 || !group) return true;
    std::string range;
    if (getRangeFileName(nullptr, group, &range) != 0) range.clear();
    for (const std::string& name : folderEntries(fd.get())) {
        std::string of;
        const bool own = name == range || isControlFileName(name, group) ||
                         (isPendingDeletionName(name, &of) && isControlFileName(of, group));
        struct stat info {};
        if (own && ::fstatat(fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            std::fprintf(stderr, "[VN-IPDR-FTP] %s/%s is a symbolic link: refused\n",
                         folder.c_str(), name.c_str());
            return false;
        }
    }
    return true;
}

void removeLeftovers(const std::string& folder, const SubscriptionGroup* group) {
    UniqueFd fd = openFolder(folder);
    if (fd.get() < 0) return;
    // Control files whose deletion was stopped: their documents go now.
    for (const std::string& name : folderEntries(fd.get())) {
        if (isPendingDeletionName(name)) ipdr::detail::finishPendingDeletion(folder + "/" + name);
    }
    // Listed documents are known by their files, whatever the spelling of their paths.
    std::set<FileId> listed;
    for (const std::string& document : listedDocuments(folder, group)) {
        struct stat info {};
        if (::lstat(document.c_str(), &info) == 0) listed.emplace(info.st_dev, info.st_ino);
    }
    removeTemporaryFiles(fd.get(), listed, 0);
}

// The UUID generator replaces its state files through "<name>.<pid>.tmp"; a run killed in
// between leaves one. Only those of processes that are gone are removed.
void removeUuidLeftovers(int fd) {
    if (fd < 0) return;
    for (const std::string& name : folderEntries(fd)) {
        for (const char* base : {"state.", "nodeid."}) {
            const std::string prefix = base;
            if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
                name.compare(name.size() - 4, 4, ".tmp") != 0) {
                continue;
            }
            const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
            if (digits.empty() || digits.size() > 9 ||
                digits.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const pid_t pid = static_cast<pid_t>(std::stol(digits));
            if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
                ::unlinkat(fd, name.c_str(), 0);
            }
        }
    }
}

void removeCapabilityLeftovers() {
    UniqueFd capability = openFolder(capabilityFolder());
    removeTemporaryFilesOf(capability.get(), kCapabilityFileName);
    UniqueFd work(openWorkFolder(false));
    removeTemporaryFilesOf(work.get(), kWorkingCopyBase);
    removeUuidLeftovers(work.get());
}

}  // namespace ipdr::exporter
