// Adding and removing a subscription group of the capability file, with its directory.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "atomic_file.h"
#include "capability_rewrite.h"
#include "exporter_names.h"
#include "exporter_paths.h"
#include "group_removal.h"
#include "ipdr/export/exporter.h"
#include "own_folders.h"

namespace ipdr::exporter {

bool rewriteCapabilityFile(const CapabilityFile* file, ListErrorNode* list, const char* label) {
    std::string text;
    toXML(list, file, &text);
    const std::string path = ipdr::exporter::capabilityFilePath();
    // The new text replaces the old file in one step, so the file is never missing or
    // half written, whatever happens during the write.
    if (!ipdr::detail::replaceFileAtomically(path, text)) {
        std::fprintf(stderr, "create %s fail\n", path.c_str());
        ftpErrorHandler(list, ipdr::ftp::kFileOpenFailed, label);
        return false;
    }
    return true;
}

}  // namespace ipdr::exporter

using ipdr::exporter::rewriteCapabilityFile;

int createGroup(CapabilityFile* file, const char* alias, ListErrorNode* list) {
    const std::string name = alias ? alias : "";
    const std::string directory = std::string(ipdr::exporter::kAdvertisedGroupFolder) + name;
    const std::string prefix = name + "-";
    SubscriptionGroup* group =
        newSubscriptionGroup(list, name.c_str(), directory.c_str(), prefix.c_str(),
                             ipdr::exporter::kNewGroupPolicy, ipdr::exporter::kNewGroupSuffix);
    if (!group) return 1;
    if (addGroup(list, file, group) != 0) {
        printLastError(list);
        freeSubscriptionGroup(group);
        return 1;
    }
    freeSubscriptionGroup(group);
    if (!rewriteCapabilityFile(file, list, "createGroup")) return 1;
    // A failed make shows where the folder is used.
    ::mkdir(ipdr::exporter::groupDirectory(name).c_str(), ipdr::exporter::kOwnFolderMode);
    return 0;
}

int removeGroup(CapabilityFile* file, const char* alias, ListErrorNode* list) {
    if (deleteGroup(list, file, alias) != 0) {
        printLastError(list);
        return 1;
    }
    // The folder is marked first: a run stopped from here on leaves the mark, and the next
    // run takes the group out of the capability file and removes the folder. The alias was
    // checked to be one plain path component, so the mark stays beside the group folders.
    if (!ipdr::exporter::markGroupRemoval(alias)) {
        std::fprintf(stderr, "[VN-IPDR-FTP] Cannot mark %s for removal: %s\n",
                     ipdr::exporter::groupDirectory(alias).c_str(), std::strerror(errno));
        ftpErrorHandler(list, ipdr::ftp::kFileOpenFailed, "removeGroup");
        return 1;
    }
    if (!rewriteCapabilityFile(file, list, "removeGroup")) {
        ipdr::exporter::unmarkGroupRemoval(alias);
        return 1;
    }
    if (!ipdr::exporter::removeMarkedFolder(alias)) {
        // The group is out of the capability file; what is left of its folder goes with the
        // next run, and this one does not report success.
        std::fprintf(stderr, "[VN-IPDR-FTP] %s is not removed whole; the next run goes on\n",
                     ipdr::exporter::removalMarkPath(alias).c_str());
        ftpErrorHandler(list, ipdr::ftp::kFileOpenFailed, "removeGroup");
        return 1;
    }
    return 0;
}
