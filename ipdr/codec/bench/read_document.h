// Benchmark support: reads a whole IPDR document back, record by record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "ipdr/document.h"

namespace ipdr::bench {

// Reads the document at `path` in the given encoding (XDR or XML); the number of records
// read, or -1 on a failure.
inline int readWholeDocument(const std::string& path, int32_t docType) {
    IPDRCommonParameters* ctx = newIPDRCommonParameters();
    populateIPDRCommonParameters(ctx, docType, std::fopen(path.c_str(), "r"), path.c_str(),
                                 UNREADABLE, 1, 9, 1, nullptr, nullptr);
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    int read = ctx->StreamHandle != nullptr && readHeader(ctx, header, &code) == 0 ? 0 : -1;
    while (read >= 0) {
        FNFData* record = newFNFData();
        if (readIPDR(ctx, &record, &code) != 0) {
            read = -1;
        } else if (record == nullptr) {
            break;
        } else {
            ++read;
        }
        if (record != nullptr) {
            freeIPDRRecordValues(record->dataList_);
            freeFNFData(record);
        }
    }
    if (header->schemaNameSpace != nullptr) freeListSchemaNameSpace(&header->schemaNameSpace);
    freeIPDRHeader(header);
    freeIPDRCommonParameters(ctx);
    return read;
}

}  // namespace ipdr::bench
