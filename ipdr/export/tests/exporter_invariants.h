// Test support: what must hold of the exporter's files between runs, whatever runs came
// before (at once, killed, refused).
#pragma once

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "exporter_process.h"
#include "ipdr/export/capability.h"

namespace exporter_test {

// The groupIds of the capability file under `root` (empty when it is missing or unreadable).
inline std::set<std::string> capabilityGroups(const std::filesystem::path& root) {
    std::set<std::string> groups;
    const std::filesystem::path file = root / "var/tmp/ipdr/Capability.xml";
    if (!std::filesystem::exists(file)) return groups;
    CapabilityParseState state;
    if (ipdr::ftp::parseCapabilityText(readFile(file), &state, false) == 0) {
        for (SubscriptionGroup* g = state.groups; g; g = g->next) groups.insert(*g->groupId);
    }
    freeSubscriptionGroupList(state.groups);
    return groups;
}

// The group folders beside the capability file.
inline std::set<std::string> groupFolders(const std::filesystem::path& root) {
    std::set<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(root / "var/tmp/ipdr")) {
        if (entry.is_directory()) folders.insert(entry.path().filename().string());
    }
    return folders;
}

// Checks the files of group `alias` (in "<root>/var/tmp/ipdr/<alias>", with the exporter's
// naming): every document on disk is listed exactly once, every listed document exists,
// each control file holds at most ten documents between its two "Version 3" lines (all but
// the last closed), the range file names exactly the control files on disk (and the next
// one once the last is closed), and no temporary file is left. Without `settled` (a run was
// stopped since the last complete run) only what a collector relies on is checked: the
// control files and the documents they list. Returns the first fault, or "".
inline std::string groupInconsistency(const std::filesystem::path& root, const std::string& alias,
                                      bool settled = true) {
    namespace fs = std::filesystem;
    const fs::path group = root / "var/tmp/ipdr" / alias;
    if (!fs::exists(group)) return "";
    std::map<std::string, int> listed;
    std::map<int, std::string> controlFiles;
    const std::regex controlName(alias + "-([0-9]{6})\\.ctrl");
    for (const auto& entry : fs::recursive_directory_iterator(group)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') {
            if (settled) return "leftover " + entry.path().string();
            continue;
        }
        std::smatch m;
        if (entry.path().parent_path() == group && std::regex_match(name, m, controlName)) {
            controlFiles[std::stoi(m[1])] = readFile(entry.path());
        }
    }
    if (controlFiles.empty()) return "";
    const int first = controlFiles.begin()->first;
    const int last = controlFiles.rbegin()->first;
    bool lastClosed = false;
    for (const auto& [number, text] : controlFiles) {
        const std::string where = alias + " control file " + std::to_string(number);
        if (text.rfind("Version 3\n", 0) != 0) return where + " lacks its opening line";
        int versions = 0;
        int documents = 0;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) return where + " has a broken last line";
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (versions == 2) return where + " has lines after its closing line";
            if (line == "Version 3") {
                ++versions;
                continue;
            }
            ++documents;
            ++listed[line];
            if (!fs::exists(line)) return where + " lists the missing " + line;
        }
        if (documents > 10) return where + " holds more than ten documents";
        if (number != last && versions != 2) return where + " is not closed";
        if (number == last) lastClosed = versions == 2;
    }
    for (const auto& [document, count] : listed) {
        if (count != 1) return document + " is listed " + std::to_string(count) + " times";
    }
    // What a stopped run may leave for the next run to finish: the range file a step behind,
    // a published document not yet listed.
    if (!settled) return "";
    for (int n = first; n <= last; ++n) {
        if (!controlFiles.count(n))
            return alias + " control file " + std::to_string(n) + " missing";
    }
    const fs::path range = group / (alias + "-range-file");
    char expected[32];
    // Once the last control file is closed, the range names the next one, not yet made.
    std::snprintf(expected, sizeof expected, "%06d-%06d", first, last + (lastClosed ? 1 : 0));
    std::string rangeText = readFile(range);
    if (rangeText.substr(0, 13) != expected) {
        return alias + " range file " + rangeText + " against control files " + expected;
    }
    if (fs::exists(group / "report")) {
        for (const auto& entry : fs::recursive_directory_iterator(group / "report")) {
            if (entry.is_regular_file() && !listed.count(entry.path().string())) {
                return "unlisted document " + entry.path().string();
            }
        }
    }
    return "";
}

}  // namespace exporter_test
