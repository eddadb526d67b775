// Input-data document writer: context set-up, header, records, document end and close.
#include "ipdr/export/document_writer.h"

#include <cstdio>
#include <string>

#include "context_preparation.h"
#include "input_files.h"
#include "ipdr/conversions.h"
#include "ipdr/document.h"
#include "ipdr/export/writer_modes.h"
#include "ipdr/schema_loading.h"
#include "ipdr/uuid.h"

namespace {

// The lists one run builds; released together.
struct RunLists {
    RunLists() = default;
    RunLists(const RunLists&) = delete;
    RunLists& operator=(const RunLists&) = delete;
    ~RunLists() {
        if (recordTexts) freeListString(&recordTexts);
        if (uris) freeListServiceDefinitionURI(&uris);
        if (nameSpaces) freeListNameSpaceInfo(&nameSpaces);
        if (otherInfo) freeListSchemaNameSpace(&otherInfo);
    }
    ListString* recordTexts = nullptr;
    ListServiceDefinitionURI* uris = nullptr;
    ListNameSpaceInfo* nameSpaces = nullptr;
    ListSchemaNameSpace* otherInfo = nullptr;
};

// printRecords in the simple mode for files read as their lines are written: the mode's
// result recorded under "simpleProcessing". 0 or 2.
int printStreamedRecords(std::vector<std::unique_ptr<ipdr::detail::StreamedInput>>& inputs,
                         IPDRCommonParameters* context,
                         ListServiceDefinitionURI* serviceDefinitionURIs, int* errorCode) {
    std::vector<std::unique_ptr<ipdr::detail::InputFile>> files;
    int rc = 2;
    if (!serviceDefinitionURIs) {
        *errorCode = 20;
    } else if (ipdr::detail::loadStreamedInputFiles(inputs, context, serviceDefinitionURIs, &files,
                                                    errorCode) == 0) {
        rc = ipdr::detail::writeAllLines(files, context, errorCode);
    }
    if (rc == 2) {
        exceptionHandler(context, errorCode, "simpleProcessing");
        return 2;
    }
    return 0;
}

// "Invalid Year in Time format": what a reader says of a time before 1970.
constexpr int kYearBeforeEpoch = 76;

// Whether the document clock (getTime) reads a time after the start of 1970 (UTC). The
// header's creation time is that clock in UTC, and the XML reader refuses a document whose
// creation time is not after it, so a unit whose clock was set back that far writes no
// document (instead of filing one that nobody can read) until its clock is set.
bool clockIsSet(uint64_t documentClock) {
    const int64_t utcMs = static_cast<int64_t>(documentClock) - kDocumentClockOffsetMs;
    if (utcMs > 0) return true;
    std::string reading;
    int ignored = 0;
    convLongToTime(utcMs, &reading, &ignored);
    std::fprintf(stderr,
                 "the system clock reads %s, not after 1970-01-01T00:00:00Z: no document is "
                 "written until the clock is set\n",
                 reading.c_str());
    return false;
}

// Records a failure of a document step under its label; the document cannot go on.
int failStep(IPDRCommonParameters* context, int* errorCode, const char* label) {
    context->DocState = UNWRITEABLE;
    exceptionHandler(context, errorCode, label);
    return 2;
}

// Flushes and closes the document stream; false when any write failed.
bool closeDocument(IPDRCommonParameters* context) {
    FILE* stream = context->StreamHandle;
    context->StreamHandle = nullptr;
    if (!stream) return false;
    bool written = std::fflush(stream) == 0 && !std::ferror(stream);
    return std::fclose(stream) == 0 && written;
}

// Reads the inputs, then writes header, records and document end. 0 or 2. The simple mode
// (the exporter's) reads each file's records from the file as it writes them; the other
// modes, which go back and forth in the files, hold the files' record texts.
int writeDocument(IPDRCommonParameters* context, ListString* inputPaths, int fileCount,
                  int roundRobin, int recordCount, int* errorCode) {
    RunLists lists;
    const bool streamed = roundRobin == 0 && recordCount == 0;
    std::vector<std::unique_ptr<ipdr::detail::StreamedInput>> inputs;
    int rc = streamed ? ipdr::detail::openInputFiles(&inputs, inputPaths, fileCount, &lists.uris,
                                                     &lists.nameSpaces, errorCode)
                      : readFileContents(&lists.recordTexts, inputPaths, fileCount, &lists.uris,
                                         &lists.nameSpaces, errorCode);
    if (rc == 1) errorHandler(context, errorCode, "readFileContents");
    if (rc == 2) return failStep(context, errorCode, "readFileContents");

    int maxLineCount = 0;
    if (streamed) {
        // The simple mode takes no line count; a run that read no file still fails here.
        rc = inputs.empty() ? 2 : 0;
        if (rc == 2) *errorCode = 20;
    } else {
        rc = findMaxLength(lists.recordTexts, fileCount, &maxLineCount, errorCode);
    }
    if (rc == 1) errorHandler(context, errorCode, "findMaxLength");
    if (rc == 2) return failStep(context, errorCode, "findMaxLength");

    uint64_t startTime = 0;
    char docId[1000] = {};
    int ignored = 0;
    getTime(&startTime, &ignored);
    if (!clockIsSet(startTime)) {
        *errorCode = kYearBeforeEpoch;
        return failStep(context, errorCode, "getTime");
    }
    getUUID(docId, &ignored);

    rc = setSchemaData(context, lists.nameSpaces, lists.uris, IPDR_NAMESPACE_URI, errorCode);
    if (rc == 1) errorHandler(context, errorCode, "setSchemaData");
    if (rc == 2) {
        exceptionHandler(context, errorCode, "setSchemaData");
        return 2;
    }

    for (ListNameSpaceInfo* ns = lists.nameSpaces; ns; ns = ns->next)
        if (appendListSchemaNameSpace(&lists.otherInfo, ns->URI.c_str()) != 0) {
            *errorCode = 61;
            return failStep(context, errorCode, "main");
        }

    rc = writeHeader(context, static_cast<int64_t>(startTime), IPDR_RECORDER_INFO,
                     IPDR_NAMESPACE_URI, lists.nameSpaces, lists.uris, docId, lists.otherInfo,
                     errorCode);
    if (rc == 1) errorHandler(context, errorCode, "writeHeader");
    if (rc == 2) return failStep(context, errorCode, "writeHeader");

    rc = streamed ? printStreamedRecords(inputs, context, lists.uris, errorCode)
                  : printRecords(lists.recordTexts, maxLineCount, fileCount, roundRobin,
                                 recordCount, context, lists.uris, errorCode);
    if (rc == 1) errorHandler(context, errorCode, "printRecords");
    if (rc == 2) return failStep(context, errorCode, "printRecords");

    rc = writeDocEnd(context, errorCode);
    if (rc == 1) errorHandler(context, errorCode, "writeDocEnd");
    if (rc == 2) return failStep(context, errorCode, "writeDocEnd");
    return 0;
}

}  // namespace

int populateWriteIPDRCommonParam(IPDRCommonParameters* context, int* errorCode) {
    return ipdr::detail::prepareDocumentContext(context, UNWRITEABLE, errorCode);
}

namespace ipdr::detail {

int failRun(IPDRCommonParameters* context, int errorCode, const char* label,
            const char* documentPath) {
    context->DocState = UNWRITEABLE;
    exceptionHandler(context, &errorCode, label);
    printExceptionStructure(context->pExceptionStructure);
    std::printf("\n");
    std::fflush(stdout);
    closeDocument(context);
    if (documentPath) std::remove(documentPath);
    freeIPDRCommonParameters(context);
    return 2;
}

int writeDocumentFromInputs(IPDRCommonParameters* context, ListString* inputPaths, int fileCount,
                            int roundRobin, int recordCount, const char* documentPath) {
    int errorCode = 0;
    int rc = writeDocument(context, inputPaths, fileCount, roundRobin, recordCount, &errorCode);
    if (rc == 0 && !closeDocument(context)) {
        errorCode = 15;
        exceptionHandler(context, &errorCode, "writeIPDRDocument");
        rc = 2;
    }
    if (rc != 0) {
        // Nobody else sees the context's failure once it is released: print it here.
        printExceptionStructure(context->pExceptionStructure);
        std::printf("\n");
        std::fflush(stdout);
        closeDocument(context);
        if (documentPath) std::remove(documentPath);
    }
    freeIPDRCommonParameters(context);
    return rc == 0 ? 0 : 2;
}

}  // namespace ipdr::detail

int writeIPDRDocument(int docType, const char* const* inputPaths, const char* documentPath) {
    IPDRCommonParameters* context = newIPDRCommonParameters();
    if (!context) return 2;
    int errorCode = 0;
    if (populateWriteIPDRCommonParam(context, &errorCode) != 0) {
        exceptionHandler(context, &errorCode, "populateWriteIPDRCommonParam");
        printExceptionStructure(context->pExceptionStructure);
        freeIPDRCommonParameters(context);
        return 2;
    }
    if (docType == 0) context->DocType = XDR;
    if (docType == 1) context->DocType = XML;
    context->StreamHandle = documentPath ? std::fopen(documentPath, "w+") : nullptr;
    if (!context->StreamHandle) {
        std::fprintf(stderr, "document %s cannot be created\n",
                     documentPath ? documentPath : "(none)");
        freeIPDRCommonParameters(context);
        return 2;
    }
    ListString* paths = nullptr;
    int fileCount = 0;
    for (const char* const* p = inputPaths; p && *p; ++p, ++fileCount) appendListString(&paths, *p);
    if (countListString(paths) != fileCount && fileCount > 0) {
        // An input path could not be copied: the run cannot name all of its inputs.
        fileCount = -1;
    }
    int rc = fileCount < 0 ? ipdr::detail::failRun(context, 61, "main", documentPath)
                           : ipdr::detail::writeDocumentFromInputs(context, paths, fileCount, 0, 0,
                                                                   documentPath);
    if (paths) freeListString(&paths);
    return rc;
}
