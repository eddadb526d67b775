// Group removal that a stopped run leaves for the next run to finish.
#include "group_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "capability_rewrite.h"
#include "exporter_paths.h"
#include "ipdr/export/capability.h"
#include "onu/atomic_file.h"

namespace ipdr::exporter {
namespace {

// The mark of group "g1" is the folder ".g1.removing" in the capability folder.
constexpr std::string_view kMarkSuffix = ".removing";

// Syncs the capability folder, so that a rename in it survives a power loss.
void syncCapabilityFolder() {
    onu::UniqueFd folder(::open(capabilityFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
}

// The aliases of the removal marks in the capability folder.
std::vector<std::string> markedAliases() {
    // The names are collected before anything is removed, so the folder does not change while
    // readdir walks it. A folder that cannot be opened counts as having no marks.
    std::vector<std::string> aliases;
    DIR* dir = ::opendir(capabilityFolder().c_str());
    if (!dir) return aliases;
    while (const dirent* entry = ::readdir(dir)) {
        std::string alias;
        if (isRemovalMarkName(entry->d_name, &alias)) aliases.push_back(std::move(alias));
    }
    ::closedir(dir);
    return aliases;
}

// Keeps a list for the errors of finishing removals and releases it at the end.
struct OwnList {
    ListErrorNode* list = newListErrorNode();
    ~OwnList() { freeListErrorNode(list); }
};

}  // namespace

bool advertises(const CapabilityFile* file, const std::string& alias) {
    for (const SubscriptionGroup* group = file->groups; group; group = group->next) {
        if (group->groupId && *group->groupId == alias) return true;
    }
    return false;
}

std::string removalMarkPath(const std::string& alias) {
    return capabilityFolder() + "/." + alias + std::string(kMarkSuffix);
}

bool isRemovalMarkName(std::string_view name, std::string* alias) {
    // Asks for "." and at least one character before the suffix, so ".removing" alone is no mark
    // and the alias is never empty. ".g1.removing" has 12 characters, and 12 - 9 - 1 = 2 gives
    // "g1".
    if (name.size() <= kMarkSuffix.size() + 1 || name.front() != '.') return false;
    if (name.substr(name.size() - kMarkSuffix.size()) != kMarkSuffix) return false;
    if (alias) alias->assign(name.substr(1, name.size() - kMarkSuffix.size() - 1));
    return true;
}

bool markGroupRemoval(const std::string& alias) {
    const std::string mark = removalMarkPath(alias);
    // A single rename takes the folder out of its place and records the removal, so a stop leaves
    // either the untouched group folder or the mark.
    if (::rename(groupDirectory(alias).c_str(), mark.c_str()) != 0) {
        // ENOENT is the case of a group without a folder: an empty folder then serves as its mark.
        // After any other error nothing has been marked.
        if (errno != ENOENT || ::mkdir(mark.c_str(), 0700) != 0) return false;
    }
    syncCapabilityFolder();
    return true;
}

void unmarkGroupRemoval(const std::string& alias) {
    ::rename(removalMarkPath(alias).c_str(), groupDirectory(alias).c_str());
    syncCapabilityFolder();
}

bool removeMarkedFolder(const std::string& alias) {
    // remove_all removes symbolic links without following them, and the mark (the top
    // folder) after everything below it.
    std::error_code failed;
    std::filesystem::remove_all(removalMarkPath(alias), failed);
    return !failed;
}

// The capability file is rewritten before the folders go. A stop or a failed rewrite in between
// leaves the marks in place, and the next run starts again from them.
std::set<std::string> finishPendingRemovals() {
    std::set<std::string> finished;
    const std::vector<std::string> aliases = markedAliases();
    if (aliases.empty()) return finished;
    OwnList own;
    struct stat info {};
    if (::stat(capabilityFilePath().c_str(), &info) == 0) {
        CapabilityFile* file = readCapabilityFile(own.list, capabilityFileURL().c_str());
        if (!file) {
            std::fprintf(stderr,
                         "[VN-IPDR-FTP] The capability file cannot be read: the removal of a "
                         "group stays unfinished\n");
            return finished;
        }
        bool changed = false;
        for (const std::string& alias : aliases) {
            // A run stopped after its rewrite leaves a mark whose group is no longer advertised;
            // such a mark needs no deletion from the file and causes no rewrite.
            if (advertises(file, alias) && deleteGroup(own.list, file, alias.c_str()) == 0) {
                changed = true;
            }
        }
        const bool written = !changed || rewriteCapabilityFile(file, own.list, "removeGroup");
        freeCapabilityFile(file);
        if (!written) return finished;
    }
    for (const std::string& alias : aliases) {
        // A folder that could not be removed completely is left out of the result, and the next
        // run finds its mark and tries again.
        if (!removeMarkedFolder(alias)) continue;
        std::printf("[VN-IPDR-FTP] Finished the removal of group %s\n", alias.c_str());
        finished.insert(alias);
    }
    return finished;
}

}  // namespace ipdr::exporter
