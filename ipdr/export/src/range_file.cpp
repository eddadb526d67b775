// The range file of a group: its first and last control-file sequence numbers.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "atomic_file.h"
#include "ipdr/export/control_files.h"
#include "ipdr/export/retrieval.h"

namespace {

// Where a range file read through a URL is copied (the current directory).
constexpr const char* kRangeFileCopy = "xRangeFileX.txt";
// A range file holds two short numbers; more than this is not read.
constexpr size_t kMaxRangeText = 4096;
// A sequence number passes between operations as a text of at most this many digits.
constexpr size_t kMaxSequenceText = 39;

// Reads the beginning of a range file; false when it cannot be opened.
bool readRangeText(const std::string& path, std::string* text) {
    int fd = ipdr::detail::openRegularFile(path, ipdr::detail::kMaxBookkeepingFile);
    if (fd < 0) return false;
    text->assign(kMaxRangeText, '\0');
    size_t used = 0;
    while (used < kMaxRangeText) {
        ssize_t n = ::read(fd, text->data() + used, kMaxRangeText - used);
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    text->resize(used);
    return true;
}

// validateSequenceNbr over the whole text (a zero byte read from the file is no digit).
int checkedNumber(const std::string& number) {
    if (number.size() > kMaxSequenceText || number.find('\0') != std::string::npos) {
        return ipdr::ftp::kBadSequence;
    }
    return validateSequenceNbr(number.c_str());
}

// The common part of the two readers: `wantFirst` picks the number.
int getSequenceNbr(ListErrorNode* list, const char* path, std::string* out, bool wantFirst,
                   const char* label) {
    if (!path || !out) {
        ftpErrorHandler(list, ipdr::ftp::kNullArgument, label);
        return 1;
    }
    out->clear();
    std::string source = path;
    if (validateURL(path) == 0) {
        int32_t code = 0;
        if (get_File(path, kRangeFileCopy, &code) != 0) {
            ftpErrorHandler(list, code, label);
            return 1;
        }
        source = kRangeFileCopy;
    }
    std::string text;
    if (!readRangeText(source, &text)) {
        ftpErrorHandler(list, ipdr::ftp::kFileOpenFailed, label);
        return 1;
    }
    std::string first;
    std::string last;
    ipdr::ftp::splitRangeText(text, &first, &last);
    const std::string& number = wantFirst ? first : last;
    int code = checkedNumber(number);
    if (code != 0 && code != ipdr::ftp::kEmptySequence) {
        ftpErrorHandler(list, code, label);
        return 1;
    }
    *out = number;
    return 0;
}

// The common part of the two writers: `replaceFirst` picks the number that is replaced.
int setSequenceNbr(ListErrorNode* list, const char* path, const char* number, bool replaceFirst,
                   const char* label) {
    if (!path || !number) {
        ftpErrorHandler(list, ipdr::ftp::kNullArgument, label);
        return 1;
    }
    if (checkedNumber(number) != 0) {
        ftpErrorHandler(list, ipdr::ftp::kBadSequence, label);
        return 1;
    }
    std::string text;
    std::string first;
    std::string last;
    std::string kept = number;
    if (readRangeText(path, &text)) {
        ipdr::ftp::splitRangeText(text, &first, &last);
        const std::string& other = replaceFirst ? last : first;
        if (checkedNumber(other) == 0) kept = other;
    }
    std::string content = replaceFirst ? std::string(number) + "-" + kept : kept + "-" + number;
    if (!ipdr::detail::replaceFileAtomically(path, content)) {
        ftpErrorHandler(list, ipdr::ftp::kFileOpenFailed, label);
        return 1;
    }
    return 0;
}

}  // namespace

namespace ipdr::ftp {

void splitRangeText(std::string_view text, std::string* first, std::string* last) {
    size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        first->assign(text);
        last->clear();
        return;
    }
    first->assign(text.substr(0, dash));
    std::string_view rest = text.substr(dash + 1);
    size_t end = rest.find_first_of("\r\n");
    last->assign(rest.substr(0, end));
}

}  // namespace ipdr::ftp

int getFirstSequenceNbr(ListErrorNode* list, const char* path, std::string* out) {
    return getSequenceNbr(list, path, out, true, "getFirstSequenceNbr");
}

int getLastSequenceNbr(ListErrorNode* list, const char* path, std::string* out) {
    return getSequenceNbr(list, path, out, false, "getLastSequenceNbr");
}

int setFirstSequenceNbr(ListErrorNode* list, const char* path, const char* first) {
    return setSequenceNbr(list, path, first, true, "setFirstSequenceNbr");
}

int setLastSequenceNbr(ListErrorNode* list, const char* path, const char* last) {
    return setSequenceNbr(list, path, last, false, "setLastSequenceNbr");
}
