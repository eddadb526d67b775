// The rule of the folders the exporter writes in, and the walk that checks a group's tree.
#include "own_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "onu/atomic_file.h"
#include "onu/private_folder.h"

namespace ipdr::exporter {
namespace {

// A group's tree deeper than this is not walked, and so not taken for the exporter's own.
constexpr int kMaxTreeDepth = 64;

void refuse(const std::string& path, const char* why) {
    std::fprintf(stderr, "[VN-IPDR-FTP] Folder %s %s: refused\n", path.c_str(), why);
}

// Checks every folder below the open folder `fd` (at `path`); false after printing.
bool ownBelow(int fd, const std::string& path, int depth) {
    bool complete = true;
    const std::vector<std::string> names = folderEntries(fd, &complete);
    if (!complete) {
        refuse(path, "cannot be read");
        return false;
    }
    for (const std::string& name : names) {
        const std::string below = path + "/" + name;
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(info.st_mode)) {
            // The exporter makes no links: one in its tree was planted there.
            std::fprintf(stderr, "[VN-IPDR-FTP] %s is a symbolic link: refused\n", below.c_str());
            return false;
        }
        if (!S_ISDIR(info.st_mode)) continue;
        onu::UniqueFd folder(
            ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const char* why = folder.get() < 0         ? "cannot be opened"
                          : depth >= kMaxTreeDepth ? "is nested too deep"
                                                   : onu::foreignFolderReason(folder.get(), true);
        if (why) {
            refuse(below, why);
            return false;
        }
        if (!ownBelow(folder.get(), below, depth + 1)) return false;
    }
    return true;
}

}  // namespace

FolderCheck checkOwnFolder(const std::string& path, bool create) {
    const char* why = nullptr;
    onu::UniqueFd fd(onu::openOwnFolder(path, create ? kOwnFolderMode : 0, &why));
    if (fd.get() >= 0) return FolderCheck::Own;
    if (errno == ENOENT) return FolderCheck::Missing;
    refuse(path, why);
    return FolderCheck::Refused;
}

bool ownFoldersBelow(const std::string& top) {
    onu::UniqueFd fd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        refuse(top, "cannot be opened");
        return false;
    }
    return ownBelow(fd.get(), top, 1);
}

std::vector<std::string> documentFolders(const std::string& groupFolder,
                                         const std::string& documentName) {
    std::vector<std::string> folders;
    for (size_t slash = documentName.find('/', 1); slash != std::string::npos;
         slash = documentName.find('/', slash + 1)) {
        // "//" adds no folder (a path ending in '/' would follow a link at its end).
        if (documentName[slash - 1] != '/')
            folders.push_back(groupFolder + documentName.substr(0, slash));
    }
    return folders;
}

std::vector<std::string> folderEntries(int fd, bool* complete) {
    std::vector<std::string> names;
    if (complete) *complete = false;
    DIR* dir = ::fdopendir(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    if (complete) *complete = errno == 0;
    ::closedir(dir);
    return names;
}

bool sameFolder(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace ipdr::exporter
