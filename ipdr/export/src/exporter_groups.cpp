// Adding and removing a subscription group of the capability file, with its directory.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "atomic_file.h"
#include "exporter_paths.h"
#include "ipdr/export/exporter.h"

namespace {

// Writes the capability file anew from `file`; false after printing "create %s fail".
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

}  // namespace

int createGroup(CapabilityFile* file, const char* alias, ListErrorNode* list) {
    const std::string name = alias ? alias : "";
    const std::string directory = std::string(ipdr::exporter::kAdvertisedGroupFolder) + name;
    const std::string prefix = name + "-";
    SubscriptionGroup* group = newSubscriptionGroup(list, name.c_str(), directory.c_str(),
                                                    prefix.c_str(), "NNNNNN", ".ctrl");
    if (!group) return 1;
    if (addGroup(list, file, group) != 0) {
        printLastError(list);
        freeSubscriptionGroup(group);
        return 1;
    }
    freeSubscriptionGroup(group);
    if (!rewriteCapabilityFile(file, list, "createGroup")) return 1;
    ::mkdir(ipdr::exporter::groupDirectory(name).c_str(), 0775);
    return 0;
}

int removeGroup(CapabilityFile* file, const char* alias, ListErrorNode* list) {
    if (deleteGroup(list, file, alias) != 0) {
        printLastError(list);
        return 0;
    }
    if (!rewriteCapabilityFile(file, list, "removeGroup")) return 1;
    // The alias was checked to be one plain path component, so this stays inside the
    // group folder; remove_all removes symbolic links without following them.
    std::error_code ignored;
    std::filesystem::remove_all(ipdr::exporter::groupDirectory(alias), ignored);
    return 0;
}
