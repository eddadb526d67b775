// Whole-file helpers of the rotation: counting a control file's documents and deleting
// a control file together with its documents.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "control_file_lines.h"
#include "ipdr/export/control_files.h"

namespace {

constexpr std::string_view kVersionLine = "Version 3";

// The lines of a text that end at a line feed or a carriage return; a text after the
// last line end is not a line.
std::vector<std::string_view> terminatedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

// Splits `relative` into its path components; false when one is "." or "..".
bool safeComponents(std::string_view relative, std::vector<std::string>* parts) {
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        if (part == "." || part == "..") return false;
        if (!part.empty()) parts->emplace_back(part);
        start = end + 1;
    }
    return !parts->empty();
}

// Removes the document `doc` when it lies inside `folder` (its path begins with the
// folder and does not climb out again). Directories below the folder are entered without
// following symbolic links, and a symbolic link in the last place is removed itself. A
// document that is not there, or not reachable so, is no fault; false when its removal
// failed (a read-only or failing disk), so that the deletion is tried again.
bool removeDocumentInside(const std::string& folder, std::string_view doc) {
    std::string_view relative;
    if (folder.empty()) {
        if (doc.empty() || doc.front() == '/') return true;
        relative = doc;
    } else {
        if (doc.size() <= folder.size() || doc.substr(0, folder.size()) != folder) return true;
        relative = doc.substr(folder.size());
    }
    std::vector<std::string> parts;
    if (!safeComponents(relative, &parts)) return true;
    // Not there, a link on the way or no file: nothing of the group's to remove.
    auto absent = [](int error) {
        return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EISDIR;
    };
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return absent(errno);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        int below =
            ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(dir);
        if (below < 0) return absent(error);
        dir = below;
    }
    const bool removed = ::unlinkat(dir, parts.back().c_str(), 0) == 0 || absent(errno);
    ::close(dir);
    return removed;
}

}  // namespace

namespace ipdr::detail {

bool countControlFileLines(const std::string& path, int32_t* documents, int32_t* versions) {
    std::string text;
    if (!readWholeFile(path, &text)) return false;
    *documents = 0;
    *versions = 0;
    for (std::string_view line : terminatedLines(text)) {
        if (line == kVersionLine) {
            ++*versions;
        } else {
            ++*documents;
        }
    }
    return true;
}

}  // namespace ipdr::detail

namespace ipdr::detail {

bool readDocumentLines(const std::string& path, std::vector<std::string>* documents) {
    std::string text;
    if (!readWholeFile(path, &text)) return false;
    for (std::string_view line : terminatedLines(text)) {
        if (line != kVersionLine) documents->emplace_back(line);
    }
    return true;
}

}  // namespace ipdr::detail

int countDocNames(ControlFile* file, int32_t* count) {
    if (!file || !count || !file->location || file->url) return 1;
    int32_t documents = 0;
    int32_t versions = 0;
    if (!ipdr::detail::countControlFileLines(*file->location, &documents, &versions)) return 1;
    file->versionCount += versions;
    *count = documents;
    std::printf("Leaving getDocName, docCount = %d\n", documents);
    return 0;
}

namespace ipdr::detail {

std::string pendingDeletionPath(const std::string& controlFile) {
    size_t slash = controlFile.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return controlFile.substr(0, nameStart) + "." + controlFile.substr(nameStart) +
           std::string(kPendingDeletionSuffix);
}

bool finishPendingDeletion(const std::string& pending) {
    std::string text;
    if (!readWholeFile(pending, &text)) return false;
    size_t slash = pending.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : pending.substr(0, slash + 1);
    bool removed = true;
    for (std::string_view line : terminatedLines(text)) {
        if (line != kVersionLine) removed = removeDocumentInside(folder, line) && removed;
    }
    // A document left on disk keeps the list that names it, for the next run to try again.
    if (!removed) return false;
    return ::unlink(pending.c_str()) == 0 || errno == ENOENT;
}

ControlFileRemoval removeControlFile(const std::string& location) {
    const std::string pending = pendingDeletionPath(location);
    // A deletion stopped earlier is finished first, so that its documents are not lost.
    struct stat info {};
    if (::lstat(pending.c_str(), &info) == 0 && !finishPendingDeletion(pending)) {
        return ControlFileRemoval::Failed;
    }
    // The control file goes out of sight under its pending name before any document goes,
    // so no collector ever reads a control file listing a deleted document, and a run
    // stopped in between finds the pending name and finishes the deletion.
    if (::rename(location.c_str(), pending.c_str()) != 0) {
        return errno == ENOENT ? ControlFileRemoval::Missing : ControlFileRemoval::Failed;
    }
    return finishPendingDeletion(pending) ? ControlFileRemoval::Removed
                                          : ControlFileRemoval::Failed;
}

}  // namespace ipdr::detail

int deleteControlFile(const char* path) {
    if (!path) return 1;
    // A control file that cannot be moved keeps its documents, and one whose documents
    // cannot all be removed stays under its pending name: both are 1, not a success.
    return ipdr::detail::removeControlFile(path) == ipdr::detail::ControlFileRemoval::Removed ? 0
                                                                                              : 1;
}
