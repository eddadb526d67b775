// The input files of one document run: record texts, field counts, service types, lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ipdr/context.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/records.h"

namespace ipdr::detail {

// Field counts of the files that readFileContents read, in file order.
std::vector<uint8_t>& inputFieldCounts();

// One input file while its records are written.
struct InputFile {
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    std::string_view text;  // the record text (owned by the record text list)
    size_t position = 0;    // read position in `text`
    int taken = 0;          // lines taken in the current pass
    uint8_t fieldCount = 0;
    FNFType* serviceType = nullptr;
    ListNameSpaceInfo* nameSpaces = nullptr;
    // Writes the file's lines with the full parser (made with the service type).
    std::unique_ptr<RecordLineWriter> lineWriter;

    bool hasLine() const { return position < text.size(); }
    // The next record line (without its LF and a CR before it); moves past the LF.
    std::string_view nextLine();
};

// Loads the record texts, field counts and service types (generateSchemaDescriptor) of files
// 1 to fileCount. A warning is recorded under "generateSchemaDescriptor"; a failure too, and
// then the result is 2. `printFailures` also prints the warning list or the exception record.
int loadInputFiles(ListString* recordTexts, int fileCount, IPDRCommonParameters* context,
                   ListServiceDefinitionURI* serviceDefinitionURIs, bool printFailures,
                   std::vector<std::unique_ptr<InputFile>>* files, int* errorCode);

// Which record line parser writes the lines: the full one or the scalar-only one.
enum class LineParser { Full, ScalarOnly };

// Writes one line of the file with the parser (the file's field count set for it), records
// a failure under "writeRecords" and prints "\t[n]" with *recordNumber, which then advances.
// `printFailure` also prints the exception record. 0 or 2.
int writeInputLine(InputFile& file, std::string_view line, LineParser parser,
                   IPDRCommonParameters* context, int* recordNumber, bool printFailure,
                   int* errorCode);

}  // namespace ipdr::detail
