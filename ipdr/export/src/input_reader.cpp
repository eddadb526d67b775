// Reading input data files: the three header words and the record text of each file.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "field_text.h"
#include "input_files.h"
#include "ipdr/export/document_writer.h"
#include "ipdr/export/line_parser.h"

namespace {

// Longest header words the input data format allows.
constexpr size_t kMaxSchemaWord = 9999;
constexpr size_t kMaxNameSpaceWord = 9999;
constexpr size_t kMaxFieldNameWord = 99999;
// Most input files one document takes.
constexpr int kMaxInputFiles = 999;

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

int fail(int* errorCode, int code) {
    *errorCode = code;
    return 2;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next whitespace-delimited word from `pos`; empty at the end of the text.
std::string_view nextWord(std::string_view text, size_t* pos) {
    size_t i = *pos;
    while (i < text.size() && isSpace(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    *pos = i;
    return text.substr(start, i - start);
}

std::string_view firstNonEmptyPart(std::string_view word, char separator) {
    auto parts = ipdr::detail::splitNonEmpty(word, separator);
    return parts.empty() ? std::string_view() : parts.front();
}

// Every byte of the file, up to the bound of an input data file.
bool readWholeFile(FILE* file, std::string* content, const std::string& path) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (content->size() + n > ipdr::detail::kMaxInputFile) {
            std::fprintf(stderr, "input data file %s is larger than %llu bytes\n", path.c_str(),
                         static_cast<unsigned long long>(ipdr::detail::kMaxInputFile));
            return false;
        }
        content->append(buffer, n);
    }
    return !std::ferror(file);
}

bool wordWithinLimit(std::string_view word, size_t limit, const char* what,
                     const std::string& path) {
    if (word.size() <= limit) return true;
    std::fprintf(stderr, "input data file %s: %s of %zu characters is longer than %zu\n",
                 path.c_str(), what, word.size(), limit);
    return false;
}

// What the header words of an input data file give, and where its record text starts.
struct InputHeader {
    std::string schema;
    std::string id;
    std::string uri;
    size_t fields = 0;
    size_t recordStart = 0;
    int firstLine = 1;  // line number of the first record line
};

// Reads the header words of `content` (the file, or its start when `whole` is false). 0, the
// code after printing why, or -1 when the content ends before the record text's start is
// known and is not the whole file.
int parseInputHeader(std::string_view content, bool whole, const std::string& path,
                     InputHeader* header) {
    size_t pos = 0;
    std::string_view schemaWord = nextWord(content, &pos);
    std::string_view nameSpaceWord = nextWord(content, &pos);
    std::string_view fieldNames = nextWord(content, &pos);
    // The rest of the field-name line: blanks, then its line end (CR LF, LF or a lone CR).
    size_t end = pos;
    while (end < content.size() && (content[end] == ' ' || content[end] == '\t')) ++end;
    // The words, their line end and the byte after it must be there.
    if (!whole && end + 2 >= content.size()) return -1;
    if (!wordWithinLimit(schemaWord, kMaxSchemaWord, "the schema word", path) ||
        !wordWithinLimit(nameSpaceWord, kMaxNameSpaceWord, "the namespace word", path) ||
        !wordWithinLimit(fieldNames, kMaxFieldNameWord, "the field-name line", path))
        return IPDR_INPUT_TOO_LONG;

    header->schema = firstNonEmptyPart(schemaWord, ',');
    std::string_view nameSpace = firstNonEmptyPart(nameSpaceWord, ',');
    header->uri = nameSpace;
    if (nameSpace.find('$') != std::string_view::npos) {
        auto parts = ipdr::detail::splitNonEmpty(nameSpace, '$');
        if (parts.size() < 2) {
            std::fprintf(stderr, "input data file %s: namespace word \"%s\" lacks its ID or URI\n",
                         path.c_str(), std::string(nameSpace).c_str());
            return IPDR_INPUT_MALFORMED;
        }
        header->id.assign(parts[0]);
        header->uri.assign(parts[1]);
    }
    header->fields = 1;
    for (char c : fieldNames) header->fields += c == ',' ? 1 : 0;
    if (header->fields > static_cast<size_t>(IPDR_MAX_FIELDS)) {
        std::fprintf(stderr, "input data file %s: %zu fields, more than %d\n", path.c_str(),
                     header->fields, IPDR_MAX_FIELDS);
        return IPDR_INPUT_TOO_LONG;
    }

    pos = end;
    if (content.compare(pos, 2, "\r\n") == 0) {
        pos += 2;
    } else if (pos < content.size() && (content[pos] == '\n' || content[pos] == '\r')) {
        pos += 1;
    }
    // The number of the first record line, for the messages that name a line.
    header->firstLine = 1;
    for (size_t i = 0; i < pos; ++i) {
        if (content[i] == '\n' || (content[i] == '\r' && content.compare(i, 2, "\r\n") != 0)) {
            ++header->firstLine;
        }
    }
    header->recordStart = pos;
    return 0;
}

// Appends the file's header words to the lists and notes its field count and first line.
int takeInputHeader(const std::string& path, const InputHeader& header,
                    ListServiceDefinitionURI** serviceDefinitionURIs,
                    ListNameSpaceInfo** nameSpaces, int* errorCode) {
    if (appendListServiceDefinitionURI(serviceDefinitionURIs, header.schema.c_str()) != 0 ||
        appendListNameSpaceInfo(nameSpaces, header.id.c_str(), header.uri.c_str()) != 0)
        return fail(errorCode, 61);
    recordFieldCount = static_cast<uint8_t>(header.fields);
    ipdr::detail::inputFileFacts().push_back({path, recordFieldCount, header.firstLine});
    return 0;
}

// Reads one file's header words and record text into the lists.
int readOneFile(const std::string& path, FILE* file, ListString** recordTexts,
                ListServiceDefinitionURI** serviceDefinitionURIs, ListNameSpaceInfo** nameSpaces,
                int* errorCode) {
    std::string content;
    if (!readWholeFile(file, &content, path)) return fail(errorCode, 14);
    if (content.find('\0') != std::string::npos) {
        std::fprintf(stderr, "input data file %s holds a zero byte\n", path.c_str());
        return fail(errorCode, IPDR_INPUT_MALFORMED);
    }
    InputHeader header;
    if (int code = parseInputHeader(content, true, path, &header); code != 0)
        return fail(errorCode, code);
    if (appendListString(recordTexts, content.c_str() + header.recordStart) != 0)
        return fail(errorCode, 61);
    return takeInputHeader(path, header, serviceDefinitionURIs, nameSpaces, errorCode);
}

// The start of a file kept for its header words; a header that does not fit in it (words at
// their limits after very long runs of blanks) has the whole file read.
constexpr size_t kHeaderPrefix = 128 * 1024;

// Looks the whole file through (read errors, zero bytes), as readOneFile does, keeping only
// its start in *prefix. 0 or the code.
int checkWholeFile(const std::string& path, FILE* file, std::string* prefix) {
    char buffer[65536];
    size_t n;
    bool zero = false;
    uint64_t total = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        total += n;
        if (total > ipdr::detail::kMaxInputFile) {
            std::fprintf(stderr, "input data file %s is larger than %llu bytes\n", path.c_str(),
                         static_cast<unsigned long long>(ipdr::detail::kMaxInputFile));
            return 14;
        }
        if (prefix->size() < kHeaderPrefix)
            prefix->append(buffer, std::min(n, kHeaderPrefix - prefix->size()));
        zero = zero || std::memchr(buffer, 0, n) != nullptr;
    }
    if (std::ferror(file)) return 14;
    if (zero) {
        std::fprintf(stderr, "input data file %s holds a zero byte\n", path.c_str());
        return IPDR_INPUT_MALFORMED;
    }
    return 0;
}

// As readOneFile, but the record text stays in the file: `input` gets the file (taken over)
// with the offset of its record text, or, for a header too long to look at from the file's
// start, the whole text.
int openOneFile(const std::string& path, FilePtr file, ipdr::detail::StreamedInput* input,
                ListServiceDefinitionURI** serviceDefinitionURIs, ListNameSpaceInfo** nameSpaces,
                int* errorCode) {
    std::string prefix;
    if (int code = checkWholeFile(path, file.get(), &prefix); code != 0)
        return fail(errorCode, code);
    InputHeader header;
    int code = parseInputHeader(prefix, prefix.size() < kHeaderPrefix, path, &header);
    if (code == -1) {
        std::rewind(file.get());
        return readOneFile(path, file.get(), &input->text, serviceDefinitionURIs, nameSpaces,
                           errorCode);
    }
    if (code != 0) return fail(errorCode, code);
    if (fseeko(file.get(), static_cast<off_t>(header.recordStart), SEEK_SET) != 0)
        return fail(errorCode, 14);
    input->file = file.release();
    input->recordStart = static_cast<off_t>(header.recordStart);
    return takeInputHeader(path, header, serviceDefinitionURIs, nameSpaces, errorCode);
}

// A reading of input files starts with no field count.
void forgetFieldCounts() {
    recordFieldCount = 0;
    ipdr::detail::inputFileFacts().clear();
}

// Reads the files 1 to fileCount of the path list in order, each opened and handed to
// `readOne` (path, file) as readFileContents describes: 1 with 14 for a file that cannot be
// opened (the later files are not read), 2 with the code of a failure.
template <typename ReadOne>
int readEachInputFile(ListString* inputPaths, int fileCount, int* errorCode, ReadOne readOne) {
    if (fileCount > kMaxInputFiles) {
        std::fprintf(stderr, "%d input data files, more than %d\n", fileCount, kMaxInputFiles);
        return fail(errorCode, IPDR_INPUT_TOO_LONG);
    }
    for (int i = 1; i <= fileCount; ++i) {
        std::string path;
        if (getListString(inputPaths, i, path) != 0) return fail(errorCode, 20);
        // Only a regular file of a bounded size is read: a FIFO or a device would block the
        // run or feed it without end.
        int fd = ipdr::detail::openInputFile(path);
        FilePtr file(fd >= 0 ? ::fdopen(fd, "rb") : nullptr, &std::fclose);
        if (!file) {
            if (fd >= 0) ::close(fd);
            *errorCode = 14;
            return 1;
        }
        if (readOne(path, std::move(file)) != 0) return 2;
    }
    return 0;
}

}  // namespace

int readFileContents(ListString** recordTexts, ListString* inputPaths, int fileCount,
                     ListServiceDefinitionURI** serviceDefinitionURIs,
                     ListNameSpaceInfo** nameSpaces, int* errorCode) {
    if (!errorCode) return 2;
    forgetFieldCounts();
    if (!inputPaths || !recordTexts || !serviceDefinitionURIs || !nameSpaces)
        return fail(errorCode, 20);
    return readEachInputFile(inputPaths, fileCount, errorCode,
                             [&](const std::string& path, FilePtr file) {
                                 return readOneFile(path, file.get(), recordTexts,
                                                    serviceDefinitionURIs, nameSpaces, errorCode);
                             });
}

namespace ipdr::detail {

StreamedInput::~StreamedInput() {
    if (file) std::fclose(file);
    if (text) freeListString(&text);
}

int openInputFiles(std::vector<std::unique_ptr<StreamedInput>>* inputs, ListString* inputPaths,
                   int fileCount, ListServiceDefinitionURI** serviceDefinitionURIs,
                   ListNameSpaceInfo** nameSpaces, int* errorCode) {
    if (!errorCode) return 2;
    forgetFieldCounts();
    if (!inputPaths || !inputs || !serviceDefinitionURIs || !nameSpaces) return fail(errorCode, 20);
    return readEachInputFile(inputPaths, fileCount, errorCode,
                             [&](const std::string& path, FilePtr file) {
                                 auto input = std::make_unique<StreamedInput>();
                                 if (openOneFile(path, std::move(file), input.get(),
                                                 serviceDefinitionURIs, nameSpaces, errorCode) != 0)
                                     return 2;
                                 inputs->push_back(std::move(input));
                                 return 0;
                             });
}

}  // namespace ipdr::detail

int findMaxLength(ListString* recordTexts, int fileCount, int* maxLineCount, int* errorCode) {
    if (!errorCode) return 2;
    if (!recordTexts || !maxLineCount) return fail(errorCode, 20);
    int i = 0;
    for (ListString* text = recordTexts; text && i < fileCount; text = text->next, ++i) {
        int lines = 0;
        for (char c : text->text) lines += c == '\n' ? 1 : 0;
        if (lines > *maxLineCount) *maxLineCount = lines;
    }
    return 0;
}
