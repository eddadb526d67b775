// Reading input data files: the three header words and the record text of each file.
#include <unistd.h>

#include <cstdio>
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
    size_t pos = 0;
    std::string_view schemaWord = nextWord(content, &pos);
    std::string_view nameSpaceWord = nextWord(content, &pos);
    std::string_view fieldNames = nextWord(content, &pos);
    if (!wordWithinLimit(schemaWord, kMaxSchemaWord, "the schema word", path) ||
        !wordWithinLimit(nameSpaceWord, kMaxNameSpaceWord, "the namespace word", path) ||
        !wordWithinLimit(fieldNames, kMaxFieldNameWord, "the field-name line", path))
        return fail(errorCode, IPDR_INPUT_TOO_LONG);

    std::string schema(firstNonEmptyPart(schemaWord, ','));
    std::string_view nameSpace = firstNonEmptyPart(nameSpaceWord, ',');
    std::string id;
    std::string uri(nameSpace);
    if (nameSpace.find('$') != std::string_view::npos) {
        auto parts = ipdr::detail::splitNonEmpty(nameSpace, '$');
        if (parts.size() < 2) {
            std::fprintf(stderr, "input data file %s: namespace word \"%s\" lacks its ID or URI\n",
                         path.c_str(), std::string(nameSpace).c_str());
            return fail(errorCode, IPDR_INPUT_MALFORMED);
        }
        id.assign(parts[0]);
        uri.assign(parts[1]);
    }
    size_t fields = 1;
    for (char c : fieldNames) fields += c == ',' ? 1 : 0;
    if (fields > static_cast<size_t>(IPDR_MAX_FIELDS)) {
        std::fprintf(stderr, "input data file %s: %zu fields, more than %d\n", path.c_str(), fields,
                     IPDR_MAX_FIELDS);
        return fail(errorCode, IPDR_INPUT_TOO_LONG);
    }

    // The rest of the field-name line: blanks, then its line end (CR LF, LF or a lone CR).
    while (pos < content.size() && (content[pos] == ' ' || content[pos] == '\t')) ++pos;
    if (content.compare(pos, 2, "\r\n") == 0) {
        pos += 2;
    } else if (pos < content.size() && (content[pos] == '\n' || content[pos] == '\r')) {
        pos += 1;
    }
    // The number of the first record line, for the messages that name a line.
    int firstLine = 1;
    for (size_t i = 0; i < pos; ++i) {
        if (content[i] == '\n' || (content[i] == '\r' && content.compare(i, 2, "\r\n") != 0)) {
            ++firstLine;
        }
    }

    if (appendListServiceDefinitionURI(serviceDefinitionURIs, schema.c_str()) != 0 ||
        appendListNameSpaceInfo(nameSpaces, id.c_str(), uri.c_str()) != 0 ||
        appendListString(recordTexts, content.c_str() + pos) != 0)
        return fail(errorCode, 61);
    recordFieldCount = static_cast<uint8_t>(fields);
    ipdr::detail::inputFileFacts().push_back({path, recordFieldCount, firstLine});
    return 0;
}

}  // namespace

int readFileContents(ListString** recordTexts, ListString* inputPaths, int fileCount,
                     ListServiceDefinitionURI** serviceDefinitionURIs,
                     ListNameSpaceInfo** nameSpaces, int* errorCode) {
    if (!errorCode) return 2;
    recordFieldCount = 0;
    ipdr::detail::inputFileFacts().clear();
    if (!inputPaths || !recordTexts || !serviceDefinitionURIs || !nameSpaces)
        return fail(errorCode, 20);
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
        if (readOneFile(path, file.get(), recordTexts, serviceDefinitionURIs, nameSpaces,
                        errorCode) != 0)
            return 2;
    }
    return 0;
}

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
