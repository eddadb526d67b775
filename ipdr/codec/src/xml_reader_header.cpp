// XML reader entry points for the header and the document end.
#include "ipdr/context.h"
#include "ipdr/conversions.h"
#include "ipdr/xml_reader.h"
#include "xml_parse_state.h"

namespace {

// The header checks after a successful parse: 0, or the code of the first failing check.
int checkHeader(const IPDRHeader& header) {
    // The order decides which code is reported: a header with start time 0 and an empty default
    // namespace gives 126, not 131, so moving a check changes what callers see.
    if (header.majorVersion != 3) return 29;
    if (header.startTime <= 0) return 126;
    if (header.defaultNameSpaceURI.empty()) return 131;
    if (!header.ipdrRecorderInfo) return 130;
    if (header.serviceDefinitionURI == nullptr) return 129;
    if (header.nameSpaceInfo == nullptr) return 128;
    return 0;
}

// Drops the records the parse has queued and closes the document, so a refused header leaves
// nothing for the record reader to hand out.
int refuse(IPDRCommonParameters* ctx, int code, int* errorCode) {
    ipdr::detail::releaseParsedRecords(&ctx->XMLRecordList);
    ctx->DocState = UNREADABLE;
    *errorCode = code;
    return 2;
}

}  // namespace

int readIPDRXMLHeaderHelper(IPDRCommonParameters* ctx, IPDRHeader* header, int* errorCode) {
    if (ctx == nullptr || header == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    const int result = parseIPDRXMLDocument(ctx, header, errorCode);
    // Result 1 is a warning: it is reported and the header still goes through the checks below.
    // Other nonzero results close the document and stop here.
    if (result == 1) {
        errorHandler(ctx, errorCode, "readIPDRXMLHeaderHelper");
    } else if (result != 0) {
        ctx->DocState = UNREADABLE;
        exceptionHandler(ctx, errorCode, "readIPDRXMLHeaderHelper");
        return 2;
    }
    if (const int code = checkHeader(*header); code != 0) return refuse(ctx, code, errorCode);
    const char* docId = header->docId ? header->docId->c_str() : nullptr;
    const int idResult = validateDocID(docId, errorCode);
    if (idResult == 1) {
        errorHandler(ctx, errorCode, "validateDocID");
    } else if (idResult != 0) {
        exceptionHandler(ctx, errorCode, "validateDocID");
        // The code set by validateDocID is passed by value, so it is what the caller still finds
        // after the refusal.
        return refuse(ctx, *errorCode, errorCode);
    }
    // Reached only when the parse, the header checks and the document id have passed or merely
    // warned.
    ctx->DocState = READABLE;
    return 0;
}

int readIPDRXMLDocEndHelper(IPDRCommonParameters* ctx, DocEnd* docEnd, int* errorCode) {
    // The short circuit matters: pDocEnd is read only once ctx is known to be non-null.
    if (ctx == nullptr || docEnd == nullptr || ctx->pDocEnd == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    docEnd->count = ctx->pDocEnd->count;
    docEnd->endTime = ctx->pDocEnd->endTime;
    return 0;
}
