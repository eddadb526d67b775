// The exporter's fixed paths, each under the ONU_ROOT prefix.
#include "exporter_paths.h"

#include <onu/rooted_path.h>

#include <cstdio>

namespace ipdr::exporter {

std::string capabilityFolder() {
    return onu::rootedPath("/var/tmp/ipdr");
}
std::string capabilityFilePath() {
    return onu::rootedPath("/var/tmp/ipdr/Capability.xml");
}
std::string capabilityTemplatePath() {
    return onu::rootedPath("/var/tmp/ipdr/CapabilityTL.xml");
}
std::string workFolder() {
    return onu::rootedPath(kWorkFolder);
}
std::string capabilityWorkingCopyPath() {
    return onu::rootedPath("/tmp/ipdr/xCapabilityFileX.xml");
}
std::string lockFilePath() {
    return capabilityFolder() + "/" + kLockFileName;
}
std::string groupDirectory(const std::string& alias) {
    return onu::rootedPath(kAdvertisedGroupFolder) + alias;
}

std::string groupFolderIn(const std::string& folder, const std::string& alias) {
    const size_t end = folder.find_last_not_of('/');
    return (end == std::string::npos ? std::string() : folder.substr(0, end + 1)) + "/" + alias;
}

std::string capabilityFileURL() {
    // The folder is percent-encoded where a URL would read a character otherwise
    // (a root folder holding '#', '?', '%' or a blank); plain paths stay as they are.
    std::string folder = onu::rootedPath(kAdvertisedGroupFolder);
    std::string encoded;
    for (unsigned char c : folder) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return "file://" + encoded + kCapabilityFileName;
}

}  // namespace ipdr::exporter
