// Fuzz target: reads an XDR IPDR document (header, every record, document end) from the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ipdr/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (stream == nullptr) return 0;
    IPDRCommonParameters* context = newIPDRCommonParameters();
    // The last byte picks the version the reader expects: none, "3.1" or "3.5".
    const char* versions[] = {"", "3.1", "3.5"};
    populateIPDRCommonParameters(context, XDR, stream, "fuzz", UNREADABLE, 1, 9, 1, nullptr,
                                 nullptr);
    context->version = versions[data[size - 1] % 3];
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    int rc = readHeader(context, header, &code);
    freeIPDRHeader(header);
    for (int n = 0; rc == 0 && n < 100000; ++n) {
        FNFData* record = newFNFData();
        rc = readIPDR(context, &record, &code);
        if (record == nullptr) break;
        freeIPDRRecordValues(record->dataList_);
        freeFNFData(record);
    }
    if (rc == 0) {
        DocEnd end{};
        readDocEnd(context, &end, &code);
    }
    freeIPDRCommonParameters(context);
    return 0;
}
