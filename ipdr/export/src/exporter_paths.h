// The exporter's fixed paths, each under the ONU_ROOT prefix.
#pragma once

#include <string>

namespace ipdr::exporter {

// The fixed (advertised) folder of the group directories, "/var/tmp/ipdr/".
inline constexpr const char* kAdvertisedGroupFolder = "/var/tmp/ipdr/";
// The capability file's name inside that folder.
inline constexpr const char* kCapabilityFileName = "Capability.xml";
// The file beside the capability file that runs lock to take their turn.
inline constexpr const char* kLockFileName = "Capability.xml.lock";
// The capability template's name beside the capability file.
inline constexpr const char* kTemplateFileName = "CapabilityTL.xml";

// "/var/tmp/ipdr" on this unit.
std::string capabilityFolder();
// "/var/tmp/ipdr/Capability.xml" on this unit.
std::string capabilityFilePath();
// "/var/tmp/ipdr/CapabilityTL.xml" on this unit.
std::string capabilityTemplatePath();
// The "file://" URL of the capability file.
std::string capabilityFileURL();
// The working folder in the shared "/tmp", private to the exporter's user.
inline constexpr const char* kWorkFolder = "/tmp/ipdr";
// "/tmp/ipdr" on this unit.
std::string workFolder();
// "/tmp/ipdr/xCapabilityFileX.xml" on this unit.
std::string capabilityWorkingCopyPath();
// The base of the private working copies of one run each: "/tmp/ipdr/.xCapabilityFileX.XXXXXX".
inline constexpr const char* kWorkingCopyBase = "xCapabilityFileX";
// "/var/tmp/ipdr/Capability.xml.lock" on this unit.
std::string lockFilePath();
// The group directory "/var/tmp/ipdr/<alias>" on this unit.
std::string groupDirectory(const std::string& alias);

// The folder of group `alias` inside the folder given with "-c": "<folder>/<alias>", one '/'
// between them whether `folder` ends in '/' or not.
std::string groupFolderIn(const std::string& folder, const std::string& alias);

}  // namespace ipdr::exporter
