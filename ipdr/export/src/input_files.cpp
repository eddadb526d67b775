// The input files of one document run: service types, record lines and writing one line.
#include "input_files.h"

#include <cstdio>

#include "ipdr/export/line_parser.h"
#include "ipdr/export/writer_modes.h"
#include "ipdr/schema_reader.h"

namespace ipdr::detail {

std::vector<uint8_t>& inputFieldCounts() {
    static std::vector<uint8_t> counts;
    return counts;
}

InputFile::~InputFile() {
    lineWriter.reset();
    if (serviceType) freeFNFType(serviceType);
    if (nameSpaces) freeListNameSpaceInfo(&nameSpaces);
}

std::string_view InputFile::nextLine() {
    size_t end = text.find('\n', position);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = next;
    // A CR LF line end goes as a whole; the CR is no part of the last field.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

int loadInputFiles(ListString* recordTexts, int fileCount, IPDRCommonParameters* context,
                   ListServiceDefinitionURI* serviceDefinitionURIs, bool printFailures,
                   std::vector<std::unique_ptr<InputFile>>* files, int* errorCode) {
    const std::vector<uint8_t>& counts = inputFieldCounts();
    ListString* text = recordTexts;
    ListServiceDefinitionURI* uri = serviceDefinitionURIs;
    for (int i = 0; i < fileCount && text && uri; ++i, text = text->next, uri = uri->next) {
        auto file = std::make_unique<InputFile>();
        file->text = text->text;
        file->fieldCount = static_cast<size_t>(i) < counts.size() ? counts[i] : 0;
        file->serviceType = newFNFType();
        if (!file->serviceType) {
            *errorCode = 61;
            return 2;
        }
        int rc = generateSchemaDescriptor(uri->text.c_str(), file->serviceType, &file->nameSpaces,
                                          errorCode);
        if (rc == 1) {
            errorHandler(context, errorCode, "generateSchemaDescriptor");
            if (printFailures) printListIPDRError(context->IPDRErrorList);
        } else if (rc == 2) {
            exceptionHandler(context, errorCode, "generateSchemaDescriptor");
            if (printFailures) printExceptionStructure(context->pExceptionStructure);
            return 2;
        }
        file->lineWriter = std::make_unique<RecordLineWriter>(file->serviceType, file->nameSpaces);
        files->push_back(std::move(file));
    }
    return 0;
}

int writeInputLine(InputFile& file, std::string_view line, LineParser parser,
                   IPDRCommonParameters* context, int* recordNumber, bool printFailure,
                   int* errorCode) {
    recordFieldCount = file.fieldCount;
    int rc = parser == LineParser::Full ? file.lineWriter->write(line, context, errorCode)
                                        : writeScalarRecordLine(line, context, file.serviceType,
                                                                file.nameSpaces, errorCode);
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
