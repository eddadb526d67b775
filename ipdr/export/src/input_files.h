// The input files of one document run: record texts, field counts, service types, lines.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ipdr/context.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/records.h"

namespace ipdr::detail {

// What readFileContents learnt of each file it read, in file order.
struct InputFileFacts {
    std::string path;
    uint8_t fieldCount = 0;
    int firstLine = 1;  // line number of the file's first record line
};
std::vector<InputFileFacts>& inputFileFacts();

// The record text of an input file read from the file as its lines are taken: a window of
// the text that holds at least the next line whole (memory holds the longest line, not the
// file).
class RecordTextStream {
  public:
    // Takes the file over; its record text starts at `start`.
    RecordTextStream(FILE* file, off_t start) : file_(file), start_(start) {}
    ~RecordTextStream();
    RecordTextStream(const RecordTextStream&) = delete;
    RecordTextStream& operator=(const RecordTextStream&) = delete;

    // The window after `*position` made to hold a whole line with the byte after its end, or
    // the rest of the text; `*position` moves to the window's start. False on a read error.
    bool fill(std::string_view* text, size_t* position);
    // Back to the start of the record text.
    bool rewind(std::string_view* text, size_t* position);

  private:
    FILE* file_;
    off_t start_;
    std::string window_;
    bool end_ = false;
};

// One input file while its records are written.
struct InputFile {
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The record text: held by the record text list, or a window of `stream`.
    std::string_view text;
    size_t position = 0;  // read position in `text`
    std::unique_ptr<RecordTextStream> stream;
    bool readFailed = false;  // the stream could not be read on
    int taken = 0;            // lines taken in the current pass
    uint8_t fieldCount = 0;
    std::string path;
    int firstLine = 1;   // line number of the first line of `text` in the file
    int lineNumber = 1;  // line number of the line at `position`
    FNFType* serviceType = nullptr;
    ListNameSpaceInfo* nameSpaces = nullptr;
    // Writes the file's lines with the full parser (made with the service type).
    std::unique_ptr<RecordLineWriter> lineWriter;

    // True when a record line is left; blank lines (nothing but blanks) are stepped over.
    bool hasLine();
    // The next record line; CR LF, LF and a lone CR each end a line. Moves past its end.
    std::string_view nextLine();
    // nextLine of the text held now.
    std::string_view takeLine();
    // Back to the first line.
    void rewind();
};

// One input data file whose header words were read: its record text stays in the file.
struct StreamedInput {
    StreamedInput() = default;
    StreamedInput(const StreamedInput&) = delete;
    StreamedInput& operator=(const StreamedInput&) = delete;
    ~StreamedInput();

    FILE* file = nullptr;  // owned
    off_t recordStart = 0;
};

// readFileContents without reading the record texts: each file is looked through for the
// same faults, with the same results, codes and messages (up to the first fault: a record
// line past its limit is refused there, whatever its length), and stays open at its record
// text.
int openInputFiles(std::vector<std::unique_ptr<StreamedInput>>* inputs, ListString* inputPaths,
                   int fileCount, ListServiceDefinitionURI** serviceDefinitionURIs,
                   ListNameSpaceInfo** nameSpaces, int* errorCode);

// Loads the record texts, field counts and service types (generateSchemaDescriptor) of files
// 1 to fileCount. A warning is recorded under "generateSchemaDescriptor"; a failure too, and
// then the result is 2. `printFailures` also prints the warning list or the exception record.
int loadInputFiles(ListString* recordTexts, int fileCount, IPDRCommonParameters* context,
                   ListServiceDefinitionURI* serviceDefinitionURIs, bool printFailures,
                   std::vector<std::unique_ptr<InputFile>>* files, int* errorCode);

// loadInputFiles for files whose record text is read from the file as the lines are taken
// (the files move into `files`).
int loadStreamedInputFiles(std::vector<std::unique_ptr<StreamedInput>>& inputs,
                           IPDRCommonParameters* context,
                           ListServiceDefinitionURI* serviceDefinitionURIs,
                           std::vector<std::unique_ptr<InputFile>>* files, int* errorCode);

// Writes every line of every file in order with the full parser (the simple mode). 0, or 2
// with the code (14 when a file cannot be read on).
int writeAllLines(std::vector<std::unique_ptr<InputFile>>& files, IPDRCommonParameters* context,
                  int* errorCode);

// Which record line parser writes the lines: the full one or the scalar-only one.
enum class LineParser { Full, ScalarOnly };

// Writes one line of the file with the parser (the file's field count set for it), records
// a failure under "writeRecords" and prints "\t[n]" with *recordNumber, which then advances.
// `printFailure` also prints the exception record. 0 or 2.
int writeInputLine(InputFile& file, std::string_view line, LineParser parser,
                   IPDRCommonParameters* context, int* recordNumber, bool printFailure,
                   int* errorCode);

}  // namespace ipdr::detail
