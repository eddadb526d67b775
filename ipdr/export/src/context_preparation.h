// The caller's preparation of a document context before the first document call.
#ifndef IPDR_EXPORT_SRC_CONTEXT_PREPARATION_H
#define IPDR_EXPORT_SRC_CONTEXT_PREPARATION_H

#include <cstdint>

#include "ipdr/context.h"

namespace ipdr::detail {

// Sets `docState` (UNWRITEABLE to write, UNREADABLE to read), the XDR encoding, descriptor
// count 1, a new descriptor table of 9 buckets, record count 1 and no warnings.
// 0; 2 with 20 for a missing context, 61 when the table cannot be made.
int prepareDocumentContext(IPDRCommonParameters* context, int32_t docState, int* errorCode);

}  // namespace ipdr::detail

#endif
