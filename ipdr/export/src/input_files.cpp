// The input files of one document run: service types, record lines and writing one line.
#include "input_files.h"

#include <algorithm>
#include <cstdio>

#include "ipdr/export/line_parser.h"
#include "ipdr/export/writer_modes.h"
#include "ipdr/schema_reader.h"
#include "record_build.h"

namespace ipdr::detail {

// Takes each input file from its header facts to written records. Loading gives every file its
// text (held in memory, or a sliding window over the open file), its service type and its line
// writer. A caller then alternates hasLine and nextLine and passes each line to writeInputLine, as
// writeAllLines does. A streamed line is a view of a window that moves, so it must be used up
// before the next call on its file. The facts list is shared and matched by index, so it has to be
// filled in file order before loading.
std::vector<InputFileFacts>& inputFileFacts() {
    static std::vector<InputFileFacts> facts;
    return facts;
}

InputFile::~InputFile() {
    // The writer was built from the service type and the namespaces, so it goes before they are
    // freed; left to the member destructors, it would outlive them.
    lineWriter.reset();
    if (serviceType) freeFNFType(serviceType);
    if (nameSpaces) freeListNameSpaceInfo(&nameSpaces);
}

RecordTextStream::~RecordTextStream() {
    std::fclose(file_);
}

bool RecordTextStream::fill(std::string_view* text, size_t* position) {
    constexpr size_t kChunk = 64 * 1024;
    // The reading looked the lines through before: a line longer than a record line may be
    // means the file changed since, and its reading ends here rather than hold the line.
    constexpr size_t kMaxWindow = IPDR_MAX_RECORD_LINE + 2 * kChunk;
    // A whole line is there when its end (LF or CR) is, with the byte after it (a CR's LF), or
    // the end of the text.
    size_t end = text->find_first_of("\r\n", *position);
    // The byte after the line end must be held as well: with "ab\r" in the window, end is 2 and 3
    // < 3 fails, so more is read. Otherwise a LF arriving next would be counted as a line of its
    // own.
    if (end_ || (end != std::string_view::npos && end + 1 < text->size())) return true;
    // Drops the lines already taken, so the window begins at the next line. This shifts the bytes,
    // and the resize below may move them, so views handed out earlier are no longer valid.
    window_.erase(0, std::min(*position, window_.size()));
    *position = 0;
    for (;;) {
        size_t held = window_.size();
        window_.resize(held + kChunk);
        size_t got = std::fread(window_.data() + held, 1, kChunk, file_);
        window_.resize(held + got);
        *text = window_;
        // A short read means the end of the file or an error. At a plain end the rest of the
        // window counts as whole, so a last line without a line end is still delivered.
        if (got < kChunk) {
            end_ = true;
            return !std::ferror(file_);
        }
        // A line end read before, at the old window's last byte, counts too.
        end = window_.find_first_of("\r\n", held > 0 ? held - 1 : 0);
        if (end != std::string::npos && end + 1 < window_.size()) return true;
        // The window starts at the line being sought, so by now that line alone has run past the
        // record limit by about two chunks.
        if (window_.size() > kMaxWindow) {
            end_ = true;
            return false;
        }
    }
}

// The view is reset along with the window, as it would otherwise point at dropped bytes; the next
// fill then reads from the start of the record text.
bool RecordTextStream::rewind(std::string_view* text, size_t* position) {
    window_.clear();
    *text = window_;
    *position = 0;
    end_ = false;
    // fill tests the stream's error flag when it reaches the end, so a flag left from an earlier
    // pass would make a good pass count as failed.
    std::clearerr(file_);
    return fseeko(file_, start_, SEEK_SET) == 0;
}

std::string_view InputFile::nextLine() {
    if (stream && !stream->fill(&text, &position)) readFailed = true;
    return takeLine();
}

// Works only on the text held now, so a streamed file must have been filled first. In "a\r\nb" the
// line is "a" and position goes from 0 to 3; in "a\rb" it goes to 2. The last line may have no
// end, and position then stays at the end of the text.
std::string_view InputFile::takeLine() {
    size_t end = position;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    std::string_view line = text.substr(position, end - position);
    position = end;
    // A CR LF line end goes as a whole; a lone CR ends a line like a LF.
    if (position < text.size()) position += text.compare(position, 2, "\r\n") == 0 ? 2 : 1;
    ++lineNumber;
    return line;
}

// Only whole blank lines are stepped over, through takeLine so that they still count in
// lineNumber. Blanks leading a record line stay part of it, as position is not moved past them.
bool InputFile::hasLine() {
    for (;;) {
        if (stream && !stream->fill(&text, &position)) readFailed = true;
        size_t blank = text.find_first_not_of(" \t", position);
        if (blank == std::string_view::npos) {
            position = text.size();
            return false;
        }
        if (text[blank] != '\r' && text[blank] != '\n') return true;
        takeLine();
    }
}

void InputFile::rewind() {
    if (stream) stream->rewind(&text, &position);
    position = 0;
    lineNumber = firstLine;
}

namespace {

// Gives the file its field count and service type (generateSchemaDescriptor), recording a
// warning or failure as loadInputFiles does. 0 or 2.
int loadServiceType(InputFile& file, size_t index, ListServiceDefinitionURI* uri,
                    IPDRCommonParameters* context, bool printFailures, int* errorCode) {
    const std::vector<InputFileFacts>& facts = inputFileFacts();
    if (index < facts.size()) {
        file.fieldCount = facts[index].fieldCount;
        file.path = facts[index].path;
        file.firstLine = facts[index].firstLine;
    }
    file.lineNumber = file.firstLine;
    file.serviceType = newFNFType();
    if (!file.serviceType) {
        *errorCode = 61;
        return 2;
    }
    int rc =
        generateSchemaDescriptor(uri->text.c_str(), file.serviceType, &file.nameSpaces, errorCode);
    // 1 is a warning: it is recorded and the file is still loaded. 2 ends the loading.
    if (rc == 1) {
        errorHandler(context, errorCode, "generateSchemaDescriptor");
        if (printFailures) printListIPDRError(context->IPDRErrorList);
    } else if (rc == 2) {
        exceptionHandler(context, errorCode, "generateSchemaDescriptor");
        if (printFailures) printExceptionStructure(context->pExceptionStructure);
        return 2;
    }
    file.lineWriter = std::make_unique<RecordLineWriter>(file.serviceType, file.nameSpaces);
    return 0;
}

}  // namespace

int loadStreamedInputFiles(std::vector<std::unique_ptr<StreamedInput>>& inputs,
                           IPDRCommonParameters* context,
                           ListServiceDefinitionURI* serviceDefinitionURIs,
                           std::vector<std::unique_ptr<InputFile>>* files, int* errorCode) {
    ListServiceDefinitionURI* uri = serviceDefinitionURIs;
    for (size_t i = 0; i < inputs.size() && uri; ++i, uri = uri->next) {
        auto file = std::make_unique<InputFile>();
        StreamedInput& input = *inputs[i];
        file->stream = std::make_unique<RecordTextStream>(input.file, input.recordStart);
        // The stream now owns the open file and closes it; clearing the pointer keeps the
        // StreamedInput destructor from closing it a second time.
        input.file = nullptr;
        if (loadServiceType(*file, i, uri, context, false, errorCode) != 0) return 2;
        files->push_back(std::move(file));
    }
    return 0;
}

int writeAllLines(std::vector<std::unique_ptr<InputFile>>& files, IPDRCommonParameters* context,
                  int* errorCode) {
    // The count runs on across files: with three lines in the first file and two in the second,
    // the numbers printed are 0 to 4.
    int recordNumber = 0;
    for (auto& file : files) {
        while (file->hasLine()) {
            std::string_view line = file->nextLine();
            if (writeInputLine(*file, line, LineParser::Full, context, &recordNumber, false,
                               errorCode) != 0)
                return 2;
        }
        // To hasLine, a text cut short by a read error ends like any other, so this flag is what
        // tells the two apart.
        if (file->readFailed) {
            std::fprintf(stderr, "an input data file cannot be read on\n");
            *errorCode = 14;
            return 2;
        }
    }
    return 0;
}

int loadInputFiles(ListString* recordTexts, int fileCount, IPDRCommonParameters* context,
                   ListServiceDefinitionURI* serviceDefinitionURIs, bool printFailures,
                   std::vector<std::unique_ptr<InputFile>>* files, int* errorCode) {
    ListString* text = recordTexts;
    ListServiceDefinitionURI* uri = serviceDefinitionURIs;
    for (int i = 0; i < fileCount && text && uri; ++i, text = text->next, uri = uri->next) {
        auto file = std::make_unique<InputFile>();
        // A view, not a copy: the record text list must outlive the loaded files.
        file->text = text->text;
        if (loadServiceType(*file, static_cast<size_t>(i), uri, context, printFailures,
                            errorCode) != 0)
            return 2;
        files->push_back(std::move(file));
    }
    return 0;
}

int writeInputLine(InputFile& file, std::string_view line, LineParser parser,
                   IPDRCommonParameters* context, int* recordNumber, bool printFailure,
                   int* errorCode) {
    // The field count is a global shared by all files, so it is set anew for each line, whichever
    // file was written before.
    recordFieldCount = file.fieldCount;
    // Taking the line has already moved lineNumber past it, hence the minus one: a line taken at
    // number 4 leaves lineNumber at 5 and is reported as 4. The position is cleared again once the
    // parser returns.
    currentInputPosition() = {file.path, file.lineNumber - 1, 0, nullptr, nullptr, true};
    int rc = parser == LineParser::Full ? file.lineWriter->write(line, context, errorCode)
                                        : writeScalarRecordLine(line, context, file.serviceType,
                                                                file.nameSpaces, errorCode);
    currentInputPosition() = {};
    // A warning does not stop the record from being counted and printed; after a failure the
    // number is not advanced.
    if (rc == 1) errorHandler(context, errorCode, "writeRecords");
    if (rc == 2) {
        exceptionHandler(context, errorCode, "writeRecords");
        if (printFailure) printExceptionStructure(context->pExceptionStructure);
        return 2;
    }
    std::printf("\t[%d]", (*recordNumber)++);
    return 0;
}

}  // namespace ipdr::detail
