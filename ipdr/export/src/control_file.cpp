// The control-file object: writing the document list and reading it back line by line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "atomic_file.h"
#include "ipdr/export/control_files.h"
#include "ipdr/export/retrieval.h"

namespace {

using ipdr::ftp::kNullArgument;

constexpr const char* kVersionLine = "Version 3";
// Where a control file read through a URL is copied (the current directory).
constexpr const char* kControlFileCopy = "xControlFileX.txt";

// Replaces the control file by its current text followed by `line` and a line feed.
// A missing file counts as empty, as an append would create it. A last line left without
// its line end (a file cut short by a failing disk or edited by hand) gets one first, so
// that the new line never runs on from it.
bool appendLine(const std::string& location, const std::string& line) {
    std::string text;
    if (!ipdr::detail::readWholeFile(location, &text)) {
        if (errno != ENOENT) return false;
        text.clear();
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += line;
    text += '\n';
    return ipdr::detail::replaceFileAtomically(location, text);
}

// Reads one line ending at a line feed, at a carriage return (which also takes the one
// character after it) or at the end of the file; false at the end of the file.
bool readLine(FILE* stream, std::string* line) {
    line->clear();
    int c = std::fgetc(stream);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (c == '\r') {
            std::fgetc(stream);
            break;
        }
        *line += static_cast<char>(c);
        c = std::fgetc(stream);
    }
    return true;
}

}  // namespace

ControlFile* controlFileFromLocation(ListErrorNode* list, const char* path) {
    if (!path) {
        ftpErrorHandler(list, kNullArgument, "controlFileFromLocation");
        return nullptr;
    }
    try {
        auto* file = new ControlFile{};
        file->location = path;
        return file;
    } catch (const std::bad_alloc&) {
        ftpErrorHandler(list, ipdr::ftp::kNoMemory, "controlFileFromLocation");
        return nullptr;
    }
}

ControlFile* controlFileFromURL(ListErrorNode* list, const char* url) {
    if (!url) {
        ftpErrorHandler(list, kNullArgument, "controlFileFromURL");
        return nullptr;
    }
    ControlFile* file = nullptr;
    try {
        file = new ControlFile{};
        file->url = url;
    } catch (const std::bad_alloc&) {
        delete file;
        ftpErrorHandler(list, ipdr::ftp::kNoMemory, "controlFileFromURL");
        return nullptr;
    }
    int32_t code = 0;
    if (get_File(url, kControlFileCopy, &code) != 0) {
        ftpErrorHandler(list, code, "controlFileFromURL");
        freeControlFile(file);
        return nullptr;
    }
    return file;
}

int freeControlFile(ControlFile* file) {
    if (!file) return 0;
    if (file->stream) std::fclose(file->stream);
    delete file;
    return 0;
}

int writeStart(ListErrorNode* list, ControlFile* file) {
    if (!file) {
        ftpErrorHandler(list, kNullArgument, "writeStart");
        return 1;
    }
    if (!file->location) {
        ftpErrorHandler(list, ipdr::ftp::kLocationNull, "writeStart");
        return 1;
    }
    if (!ipdr::detail::replaceFileAtomically(*file->location, std::string(kVersionLine) + "\n")) {
        int error = errno;
        std::perror("Error while fopen");
        std::printf("The error is : %d, %s\n", error, file->location->c_str());
        ftpErrorHandler(list, ipdr::ftp::kFileOpenFailed, "writeStart");
        return 1;
    }
    file->docCount = 0;
    return 0;
}

int addDocName(ListErrorNode* list, ControlFile* file, const char* docPath) {
    if (!file || !docPath) {
        ftpErrorHandler(list, kNullArgument, "addDocName");
        return 1;
    }
    if (!file->location) {
        ftpErrorHandler(list, ipdr::ftp::kLocationNull, "addDocName");
        return 1;
    }
    if (!appendLine(*file->location, docPath)) {
        ftpErrorHandler(list, ipdr::ftp::kFileOpenFailed, "addDocName");
        return 1;
    }
    ++file->docCount;
    return 0;
}

int writeEnd(ListErrorNode* list, ControlFile* file) {
    if (!file) {
        ftpErrorHandler(list, kNullArgument, "writeEnd");
        return 1;
    }
    if (!file->location) {
        ftpErrorHandler(list, ipdr::ftp::kLocationNull, "writeEnd");
        return 1;
    }
    if (!appendLine(*file->location, kVersionLine)) {
        ftpErrorHandler(list, ipdr::ftp::kFileOpenFailed, "writeEnd");
        return 1;
    }
    return 0;
}

int getDocName(ListErrorNode* list, ControlFile* file, std::string* out) {
    if (!file || !out) {
        ftpErrorHandler(list, kNullArgument, "getDocName");
        return 1;
    }
    if (file->url && file->location) {
        ftpErrorHandler(list, ipdr::ftp::kLocationAndUrl, "getDocName");
        return 1;
    }
    if (!file->stream) {
        const char* path =
            file->url ? kControlFileCopy : (file->location ? file->location->c_str() : nullptr);
        file->stream = path ? std::fopen(path, "rb") : nullptr;
        if (!file->stream) {
            ftpErrorHandler(list, ipdr::ftp::kFileOpenFailed, "getDocName");
            return 1;
        }
    }
    std::string line;
    while (readLine(file->stream, &line)) {
        if (line == kVersionLine) {
            if (file->versionCount++ == 0) continue;
            out->clear();
            return 0;
        }
        *out = line;
        return 0;
    }
    *out = "NULL";
    return 0;
}

int endOfControlFile(ListErrorNode* list, ControlFile* file) {
    if (!file) {
        ftpErrorHandler(list, kNullArgument, "getDocName");
        return 1;
    }
    if (file->versionCount != 2) return 0;
    if (file->stream) std::fclose(file->stream);
    file->stream = nullptr;
    return 1;
}

int getDocCount(ListErrorNode* list, const ControlFile* file, int32_t* out) {
    if (!file || !out) {
        ftpErrorHandler(list, kNullArgument, "getDocCount");
        return 1;
    }
    *out = file->docCount;
    return 0;
}

int refreshControlFile(ListErrorNode* list, ControlFile* file) {
    if (!file) {
        ftpErrorHandler(list, kNullArgument, "refreshControlFile");
        return 1;
    }
    int32_t code = 0;
    if (get_File(file->url ? file->url->c_str() : nullptr, kControlFileCopy, &code) != 0) {
        ftpErrorHandler(list, code, "refreshControlFile");
        return 1;
    }
    return 0;
}
