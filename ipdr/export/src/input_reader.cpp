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

std::string_view firstNonEmptyPart(std::string_view word, char separator) {
    auto parts = ipdr::detail::splitNonEmpty(word, separator);
    return parts.empty() ? std::string_view() : parts.front();
}

// The bytes of a file from its current place, one at a time, counted: the header words are
// read so, in bounded memory whatever runs of blanks stand around them.
class ByteReader {
  public:
    explicit ByteReader(FILE* file) : file_(file) {}
    int peek() {
        const int c = std::getc(file_);
        if (c != EOF) std::ungetc(c, file_);
        return c;
    }
    int get() {
        const int c = std::getc(file_);
        if (c != EOF) ++taken_;
        return c;
    }
    uint64_t taken() const { return taken_; }
    bool failed() const { return std::ferror(file_) != 0; }

  private:
    FILE* file_;
    uint64_t taken_ = 0;
};

int wordTooLong(const char* what, size_t limit, const std::string& path) {
    std::fprintf(stderr, "input data file %s: %s is longer than %zu characters\n", path.c_str(),
                 what, limit);
    return IPDR_INPUT_TOO_LONG;
}

int zeroByte(const std::string& path) {
    std::fprintf(stderr, "input data file %s holds a zero byte\n", path.c_str());
    return IPDR_INPUT_MALFORMED;
}

// The header words of an input data file and where its record text starts.
struct InputHeader {
    std::string schema;
    std::string id;
    std::string uri;
    size_t fields = 0;
    uint64_t recordStart = 0;
    int firstLine = 1;  // line number of the first record line
};

// Reads the three header words from the file's start, each refused as soon as it passes its
// limit, then the blanks and the line end after the field names; the file is left at the
// record text's start. 0 or the code after printing why.
int readHeaderWords(FILE* file, const std::string& path, std::string words[3],
                    InputHeader* header) {
    static constexpr size_t kLimits[3] = {kMaxSchemaWord, kMaxNameSpaceWord, kMaxFieldNameWord};
    static constexpr const char* kWhat[3] = {"the schema word", "the namespace word",
                                             "the field-name line"};
    ByteReader in(file);
    int lineEnds = 0;
    // A line ends at a LF, at a CR LF (counted once) or at a lone CR.
    auto endsLine = [&in](int c) { return c == '\n' || (c == '\r' && in.peek() != '\n'); };
    for (int w = 0; w < 3; ++w) {
        int c = 0;
        while ((c = in.peek()) != EOF && isSpace(static_cast<char>(c))) {
            in.get();
            if (endsLine(c)) ++lineEnds;
        }
        while ((c = in.peek()) != EOF && !isSpace(static_cast<char>(c))) {
            in.get();
            if (c == '\0') return zeroByte(path);
            if (words[w].size() == kLimits[w]) {
                return wordTooLong(kWhat[w], kLimits[w], path);
            }
            words[w] += static_cast<char>(c);
        }
    }
    // The rest of the field-name line: blanks, then its line end (CR LF, LF or a lone CR).
    int c = 0;
    while ((c = in.peek()) == ' ' || c == '\t') in.get();
    if (c == '\r' || c == '\n') {
        in.get();
        if (c == '\r' && in.peek() == '\n') in.get();
        ++lineEnds;
    }
    if (in.failed()) return 14;
    header->recordStart = in.taken();
    header->firstLine = 1 + lineEnds;
    return 0;
}

// What the header words give. 0 or the code after printing why.
int interpretHeaderWords(const std::string words[3], const std::string& path, InputHeader* header) {
    header->schema = firstNonEmptyPart(words[0], ',');
    std::string_view nameSpace = firstNonEmptyPart(words[1], ',');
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
    for (char c : words[2]) header->fields += c == ',' ? 1 : 0;
    if (header->fields > static_cast<size_t>(IPDR_MAX_FIELDS)) {
        std::fprintf(stderr, "input data file %s: %zu fields, more than %d\n", path.c_str(),
                     header->fields, IPDR_MAX_FIELDS);
        return IPDR_INPUT_TOO_LONG;
    }
    return 0;
}

// Reads the header of an input data file from its start. 0 or the code.
int readInputHeader(FILE* file, const std::string& path, InputHeader* header) {
    std::string words[3];
    if (int code = readHeaderWords(file, path, words, header); code != 0) return code;
    return interpretHeaderWords(words, path, header);
}

// Follows the lines of a record text as its bytes go by (a line ends at a LF, a CR LF or a
// lone CR), so that a line longer than a record line may be is refused where it passes the
// limit, before the rest of it is read.
class RecordLineGuard {
  public:
    explicit RecordLineGuard(int firstLine) : line_(firstLine) {}
    // false once the line being read is longer than IPDR_MAX_RECORD_LINE.
    bool take(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\n' || c == '\r') {
                if (!(c == '\n' && afterCarriageReturn_)) ++line_;
                afterCarriageReturn_ = c == '\r';
                length_ = 0;
                continue;
            }
            afterCarriageReturn_ = false;
            if (++length_ > IPDR_MAX_RECORD_LINE) return false;
        }
        return true;
    }
    int line() const { return line_; }

  private:
    int line_;
    size_t length_ = 0;
    bool afterCarriageReturn_ = false;
};

// Reads the record text from the file's current place to its end, as the writer will take
// its lines, and stops at the first fault: a read error, the bound of an input data file
// (counted from the file's start, `headerBytes` before), a zero byte, a record line past
// its limit. The text goes to *text when given. 0 or the code after printing why.
int scanRecordText(FILE* file, const std::string& path, const InputHeader& header,
                   std::string* text) {
    char buffer[65536];
    size_t n;
    uint64_t total = header.recordStart;
    RecordLineGuard lines(header.firstLine);
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        total += n;
        if (total > ipdr::detail::kMaxInputFile) {
            std::fprintf(stderr, "input data file %s is larger than %llu bytes\n", path.c_str(),
                         static_cast<unsigned long long>(ipdr::detail::kMaxInputFile));
            return 14;
        }
        if (std::memchr(buffer, 0, n) != nullptr) return zeroByte(path);
        if (!lines.take(buffer, n)) {
            std::fprintf(stderr, "input data file %s: line %d is longer than %zu characters\n",
                         path.c_str(), lines.line(), IPDR_MAX_RECORD_LINE);
            return IPDR_INPUT_TOO_LONG;
        }
        if (text) text->append(buffer, n);
    }
    return std::ferror(file) ? 14 : 0;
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
    InputHeader header;
    if (int code = readInputHeader(file, path, &header); code != 0) return fail(errorCode, code);
    std::string records;
    if (int code = scanRecordText(file, path, header, &records); code != 0)
        return fail(errorCode, code);
    if (appendListString(recordTexts, records.c_str()) != 0) return fail(errorCode, 61);
    return takeInputHeader(path, header, serviceDefinitionURIs, nameSpaces, errorCode);
}

// As readOneFile, but the record text stays in the file: `input` gets the file (taken over)
// with the offset of its record text, looked through once for the faults readOneFile finds.
int openOneFile(const std::string& path, FilePtr file, ipdr::detail::StreamedInput* input,
                ListServiceDefinitionURI** serviceDefinitionURIs, ListNameSpaceInfo** nameSpaces,
                int* errorCode) {
    InputHeader header;
    if (int code = readInputHeader(file.get(), path, &header); code != 0)
        return fail(errorCode, code);
    if (int code = scanRecordText(file.get(), path, header, nullptr); code != 0)
        return fail(errorCode, code);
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
