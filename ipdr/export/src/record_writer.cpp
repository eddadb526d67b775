// Record line parser entry: builds one record from a line and writes it to the document.
#include "ipdr/document.h"
#include "ipdr/export/line_parser.h"
#include "record_build.h"

namespace ipdr::detail {

// A result of 1 from either step is reported and work goes on, so the function can still return 0;
// a result of 2 stops it. `context` and `errorCode` must not be null, which writeRecordLine checks
// beforehand.
int writeRecordValues(IPDRCommonParameters* context, RecordValues& record, int* errorCode) {
    FNFData* data = newFNFData();
    if (!data) {
        *errorCode = 61;
        return 2;
    }
    int rc = createFNFData(context, record.type, record.values, data, errorCode);
    if (rc == 1) errorHandler(context, errorCode, "createFNFData");
    if (rc == 2) {
        exceptionHandler(context, errorCode, "createFNFData");
        freeFNFData(data);
        return 2;
    }
    rc = writeIPDR(context, data, errorCode);
    if (rc == 1) errorHandler(context, errorCode, "writeIPDR");
    // The record shares the value lists of `record`, which releases them afterwards.
    freeFNFData(data);
    // Tested only after the release, so that success and failure both free the record exactly
    // once.
    if (rc == 2) {
        exceptionHandler(context, errorCode, "writeIPDR");
        return 2;
    }
    return 0;
}

}  // namespace ipdr::detail

int writeRecordLine(std::string_view recordLine, IPDRCommonParameters* context,
                    FNFType* serviceType, ListNameSpaceInfo* nameSpaces, int* errorCode) {
    // Comes first because the later failures are reported through this pointer.
    if (!errorCode) return 2;
    if (!context || !serviceType) {
        *errorCode = 20;
        return 2;
    }
    // Must outlive the call to writeRecordValues, whose record shares these lists.
    ipdr::detail::RecordValues record;
    if (ipdr::detail::buildRecordValues(recordLine, serviceType, nameSpaces, record, errorCode) !=
        0)
        return 2;
    return ipdr::detail::writeRecordValues(context, record, errorCode);
}

int writeRecords(const char* recordLine, IPDRCommonParameters* context, FNFType* serviceType,
                 ListNameSpaceInfo* nameSpaces, int* errorCode) {
    // The null test has to precede the conversion to string_view, which would read through the
    // pointer to find the length.
    if (!recordLine) {
        if (errorCode) *errorCode = 20;
        return 2;
    }
    return writeRecordLine(recordLine, context, serviceType, nameSpaces, errorCode);
}
