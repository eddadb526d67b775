// The caller's preparation of a document context before the first document call.
#include "context_preparation.h"

#include "ipdr/hashtable.h"

namespace ipdr::detail {

// Readies a context for a new document by setting its state, encoding and counts, replacing the
// descriptor table and emptying the error list. The table pointer must be null or valid on entry,
// since an existing table is freed first.
int prepareDocumentContext(IPDRCommonParameters* context, int32_t docState, int* errorCode) {
    if (!errorCode) return 2;
    if (!context) {
        *errorCode = 20;
        return 2;
    }
    context->DocState = docState;
    context->DocType = XDR;
    context->descriptorCount = 1;
    if (context->DescriptorTable) HashTableFree(context->DescriptorTable);
    context->DescriptorTable = HashTableCreate(9);
    if (!context->DescriptorTable) {
        *errorCode = 61;
        return 2;
    }
    context->IPDRCount.ipdrRecordCount = 1;
    freeListIPDRError(&context->IPDRErrorList);
    return 0;
}

}  // namespace ipdr::detail
