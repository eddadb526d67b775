// The input files of one document run: service types, record lines and writing one line.
#include "input_files.h"

#include <cstdio>

#include "ipdr/export/line_parser.h"
#include "ipdr/export/writer_modes.h"
#include "ipdr/schema_reader.h"
#include "record_build.h"

namespace ipdr::detail {

std::vector<InputFileFacts>& inputFileFacts() {
    static std::vector<InputFileFacts> facts;
    return facts;
}

InputFile::~InputFile() {
    if (serviceType) freeFNFType(serviceType);
    if (nameSpaces) freeListNameSpaceInfo(&nameSpaces);
}

std::string_view InputFile::nextLine() {
    size_t end = position;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    std::string_view line = text.substr(position, end - position);
    position = end;
    // A CR LF line end goes as a whole; a lone CR ends a line like a LF.
    if (position < text.size()) position += text.compare(position, 2, "\r\n") == 0 ? 2 : 1;
    ++lineNumber;
    return line;
}

bool InputFile::hasLine() {
    for (;;) {
        size_t blank = text.find_first_not_of(" \t", position);
        if (blank == std::string_view::npos) {
            position = text.size();
            return false;
        }
        if (text[blank] != '\r' && text[blank] != '\n') return true;
        nextLine();
    }
}

void InputFile::rewind() {
    position = 0;
    lineNumber = firstLine;
}

int loadInputFiles(ListString* recordTexts, int fileCount, IPDRCommonParameters* context,
                   ListServiceDefinitionURI* serviceDefinitionURIs, bool printFailures,
                   std::vector<std::unique_ptr<InputFile>>* files, int* errorCode) {
    const std::vector<InputFileFacts>& facts = inputFileFacts();
    ListString* text = recordTexts;
    ListServiceDefinitionURI* uri = serviceDefinitionURIs;
    for (int i = 0; i < fileCount && text && uri; ++i, text = text->next, uri = uri->next) {
        auto file = std::make_unique<InputFile>();
        file->text = text->text;
        if (static_cast<size_t>(i) < facts.size()) {
            file->fieldCount = facts[i].fieldCount;
            file->path = facts[i].path;
            file->firstLine = facts[i].firstLine;
        }
        file->lineNumber = file->firstLine;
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
        files->push_back(std::move(file));
    }
    return 0;
}

int writeInputLine(InputFile& file, std::string_view line, LineParser parser,
                   IPDRCommonParameters* context, int* recordNumber, bool printFailure,
                   int* errorCode) {
    recordFieldCount = file.fieldCount;
    currentInputPosition() = {file.path, file.lineNumber - 1, 0, nullptr, nullptr, true};
    int rc =
        parser == LineParser::Full
            ? writeRecordLine(line, context, file.serviceType, file.nameSpaces, errorCode)
            : writeScalarRecordLine(line, context, file.serviceType, file.nameSpaces, errorCode);
    currentInputPosition() = {};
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
