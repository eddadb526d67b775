// The names a run accepts from its command line: aliases and document names.
#include "exporter_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "exporter_paths.h"
#include "group_removal.h"
#include "ipdr/export/control_files.h"

namespace ipdr::exporter {
namespace {

constexpr size_t kMaxAliasLength = 31;
// The random part that mkstemp puts at the end of a temporary name.
constexpr size_t kTemporarySuffix = 6;

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool wellFormedAlias(std::string_view alias) {
    if (alias.empty() || alias.size() > kMaxAliasLength || alias == "." || alias == "..") {
        return false;
    }
    for (char c : alias) {
        if (!isLetterOrDigit(c) && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

// The alias names a file the exporter keeps beside the groups, or an entry there that is no
// folder (a removal would delete it, an export would file into it). A link is left to the
// check of the group's folders, which refuses it naming it.
bool namesAnotherFile(const std::string& alias) {
    if (alias == kCapabilityFileName || alias == kLockFileName || alias == kTemplateFileName ||
        isRemovalMarkName(alias, nullptr)) {
        return true;
    }
    struct stat info {};
    if (::lstat(groupDirectory(alias).c_str(), &info) != 0) return false;
    return !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode);
}

bool refuseDocumentName(const std::string& name) {
    std::fprintf(stderr, "[VN-IPDR-FTP] Invalid document name[%s]\n", name.c_str());
    return false;
}

// The files of the capability folder and of the working folder.
bool isFixedFileName(std::string_view name) {
    return name == kCapabilityFileName || name == kLockFileName || name == kTemplateFileName ||
           name == std::string(kWorkingCopyBase) + ".xml";
}

}  // namespace

bool checkAlias(const std::string& alias) {
    if (wellFormedAlias(alias) && !namesAnotherFile(alias)) return true;
    std::fprintf(stderr, "[VN-IPDR-FTP] Invalid alias name[%s]\n", alias.c_str());
    return false;
}

bool checkDocumentName(const std::string& name, const std::string& alias) {
    bool valid = !name.empty() && name.front() == '/' && name.back() != '/' &&
                 name.find_first_of("\r\n") == std::string::npos;
    for (size_t start = 0; valid && start < name.size();) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // "..", "." and hidden names alike begin with a dot.
        if (end > start && name[start] == '.') valid = false;
        start = end + 1;
    }
    if (!valid) return refuseDocumentName(name);
    SubscriptionGroup made;
    made.groupId = alias;
    made.controlFilePrefix = alias + "-";
    made.controlFileNamePolicy = kNewGroupPolicy;
    made.controlFileSuffix = kNewGroupSuffix;
    return !documentNamesOwnFile(name, &made);
}

bool documentNamesOwnFile(const std::string& name, const SubscriptionGroup* group) {
    const std::string_view base = std::string_view(name).substr(name.rfind('/') + 1);
    std::string range;
    if (getRangeFileName(nullptr, group, &range) != 0) range.clear();
    if (!isFixedFileName(base) && base != range && !isControlFileName(base, group)) return false;
    refuseDocumentName(name);
    return true;
}

bool isControlFileName(std::string_view name, const SubscriptionGroup* group) {
    const std::string prefix = group->controlFilePrefix.value_or("");
    const std::string suffix = group->controlFileSuffix.value_or("");
    const size_t digits = group->controlFileNamePolicy.value_or("").size();
    if (name.size() != prefix.size() + digits + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(prefix.size() + digits, suffix.size(), suffix) != 0) return false;
    for (size_t i = prefix.size(); i < prefix.size() + digits; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

bool isTemporaryName(std::string_view name, std::string* base) {
    if (name.size() < kTemporarySuffix + 3 || name.front() != '.') return false;
    const size_t dot = name.size() - kTemporarySuffix - 1;
    if (name[dot] != '.') return false;
    for (size_t i = dot + 1; i < name.size(); ++i) {
        if (!isLetterOrDigit(name[i])) return false;
    }
    if (base) base->assign(name.substr(1, dot - 1));
    return true;
}

}  // namespace ipdr::exporter
