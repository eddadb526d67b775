// The record step of the document writer, shared by writeIPDR and the record layouts.
#ifndef IPDR_CODEC_SRC_RECORD_WRITE_H
#define IPDR_CODEC_SRC_RECORD_WRITE_H

#include <cstdint>

#include "ipdr/model.h"

namespace ipdr::detail {

// What the records of one layout have settled in one document: that the layout passed the
// schema validation without a warning, and its XDR descriptor identifier (0: not known yet).
struct WriteMemo {
    uint64_t document = 0;  // the context's serial
    bool written = false;
    bool validated = false;
    int32_t descriptorID = 0;
};

// writeIPDR; with a memo, the steps that the record's layout settled before are skipped.
int writeRecord(IPDRCommonParameters* context, FNFData* record, WriteMemo* memo, int* errorCode);

// The last warning of the context's list, or NULL.
IPDRErrorNode* lastWarning(const IPDRCommonParameters* context);

}  // namespace ipdr::detail

#endif
