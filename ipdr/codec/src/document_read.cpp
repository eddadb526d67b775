// Document API, reading half: header, records and document end, dispatched to the XDR decoder
// or the XML reader; the XDR side keeps the document's structure definitions in its context.
#include <memory>

#include "ipdr/document.h"
#include "ipdr/xdr.h"
#include "ipdr/xml_reader.h"
#include "record_copy.h"
#include "xdr_detail.h"

using ipdr::detail::failWith;
using ipdr::detail::settle;

namespace {

// Reads a document in the order header, records, document end, with DocState as the gate between
// the steps. Each public call picks the XDR or XML helper by DocType and passes the helper's
// result through settle. On the XDR side a record call first works through any descriptors in
// front of the record, storing their types in the descriptor table and their structure definitions
// in the context, because a later record names its type only by identifier. The decoded element is
// temporary, and what the caller needs is moved or copied into its own record before the element
// goes.
struct ElementDeleter {
    void operator()(IPDRStreamElement* element) const { freeIPDRStreamElement(element); }
};
using ElementPtr = std::unique_ptr<IPDRStreamElement, ElementDeleter>;

bool hasSchemaLookup(const IPDRCommonParameters* context) {
    return context->pSchema != nullptr && context->pSchema->lookupList != nullptr;
}

// Releases a record element read from the document, with the value lists it built (a record
// that failed half-way leaves them behind).
void releaseRecordElement(IPDRStreamElement* element) {
    // The kind is checked first because member_ may be read as a record only in a body made for
    // one.
    if (element == nullptr || element->body_ == nullptr || element->body_->kind_ != IPDR_RECORD) {
        return;
    }
    IPDRRecord* record = element->body_->member_.pIPDRRecord;
    if (record != nullptr && record->fnfData_ != nullptr) {
        freeIPDRRecordValues(record->fnfData_->dataList_);
    }
}

// Reads a record-descriptor element whose discriminator has been read, remembers the type and
// keeps its structure definitions in the context.
int readDescriptorElement(IPDRCommonParameters* context, int* errorCode) {
    ElementPtr element(newIPDRStreamElement(IPDR_RECORD_DESCRIPTOR));
    if (!element) return failWith(errorCode, 61);
    // The caller has already taken the discriminator from the stream; setting it here keeps the
    // helper from reading the next four bytes as another one.
    element->descriminator_ = IPDR_RECORD_DESCRIPTOR;
    int rc = readIPDRStreamElementHelper(context, element.get(), context->structureDefinitionList,
                                         errorCode);
    if (settle(context, rc, errorCode, "readIPDRStreamElementHelper", UNREADABLE) != 0) return 2;
    RecordDescriptor* descriptor = element->body_->member_.pRecordDescriptor;
    rc = addDescriptor(context, descriptor, errorCode);
    if (settle(context, rc, errorCode, "addDescriptor", UNREADABLE) != 0) return 2;
    // The definitions move into the document's own list (the element is released next).
    ipdr::detail::TailSlot<ListAttributeDescriptor> learned(&context->structureDefinitionList);
    *learned.get() = descriptor->definitionList_;
    // The list now hangs on the context, so the field is cleared to keep the element's release
    // from freeing it too.
    descriptor->definitionList_ = nullptr;
    return 0;
}

int readRecordElement(IPDRCommonParameters* context, FNFData* out, int* errorCode) {
    std::unique_ptr<RecordDescriptor, int (*)(RecordDescriptor*)> descriptor(newRecordDescriptor(),
                                                                             freeRecordDescriptor);
    ElementPtr element(newIPDRStreamElement(IPDR_RECORD));
    if (!descriptor || !element) return failWith(errorCode, 61);
    element->descriminator_ = IPDR_RECORD;
    int rc = readIPDRStreamElementHelper(context, element.get(), context->structureDefinitionList,
                                         errorCode);
    // This has to happen before the return below, which destroys the element and with it the only
    // way to reach the value lists.
    if (rc == 2) releaseRecordElement(element.get());
    if (settle(context, rc, errorCode, "readIPDRStreamElementHelper", UNREADABLE) != 0) return 2;
    IPDRRecord* record = element->body_->member_.pIPDRRecord;
    rc = getDescriptor(context, record->descriptorID_, descriptor.get(), errorCode);
    if (rc == 2) releaseRecordElement(element.get());
    if (settle(context, rc, errorCode, "getDescriptor", UNREADABLE) != 0) return 2;

    // The caller's record takes the values over, with their element and instance lists.
    out->typeName_ = descriptor->typeName_;
    // From here to the check below, rc holds an error code rather than a 0, 1 or 2 result, which
    // is why it can go straight to failWith. Each copy runs only if the one before gave 0.
    rc = ipdr::detail::copyDescriptors(descriptor->attributeList_, &out->attributeList_);
    if (rc == 0) {
        // The record gets its own copy of every definition learned so far, not just those its
        // attributes use, since the context's list goes on growing with later descriptors.
        rc = ipdr::detail::copyDescriptors(context->structureDefinitionList, &out->definitionList_);
    }
    if (rc == 0) rc = ipdr::detail::copyValues(record->fnfData_->dataList_, &out->dataList_);
    if (rc != 0) {
        freeIPDRRecordValues(record->fnfData_->dataList_);
        freeListIPDRData(&out->dataList_);
        // The caller still owns the record after a failure, so it must not be left pointing at a
        // freed list.
        out->dataList_ = nullptr;
        return failWith(errorCode, rc);
    }
    if (hasSchemaLookup(context)) {
        // When validation fails, the record stays filled and remains the caller's to release.
        rc = validateAgainstSchema(context, out, errorCode);
        if (settle(context, rc, errorCode, "validateAgainstSchema", UNREADABLE) != 0) return 2;
    }
    return 0;
}

}  // namespace

int readHeader(IPDRCommonParameters* context, IPDRHeader* header, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (context == nullptr || header == nullptr) return failWith(errorCode, 20);
    if (context->StreamHandle == nullptr) return failWith(errorCode, 13);
    int rc;
    if (context->DocType == XDR) {
        rc = readIPDRXDRHeaderHelper(context, header, errorCode);
        if (settle(context, rc, errorCode, "readIPDRXDRHeaderHelper", UNREADABLE) != 0) return 2;
    } else if (context->DocType == XML) {
        rc = readIPDRXMLHeaderHelper(context, header, errorCode);
        if (settle(context, rc, errorCode, "readIPDRXMLHeaderHelper", UNREADABLE) != 0) return 2;
    } else {
        return failWith(errorCode, 12);
    }
    // Until this is set, readIPDR and readDocEnd refuse with 16.
    context->DocState = READABLE;
    return 0;
}

// Delivers one record per call into the caller's FNFData, which should be empty, or sets *record
// to NULL once the document end is reached. Callers loop until they see NULL and then call
// readDocEnd.
int readIPDR(IPDRCommonParameters* context, FNFData** record, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (context == nullptr || record == nullptr || *record == nullptr) {
        return failWith(errorCode, 20);
    }
    if (context->DocState != READABLE) return failWith(errorCode, 16);
    int rc;
    if (context->DocType == XML) {
        rc = readIPDRXMLRecordHelper(context, record, errorCode);
        if (settle(context, rc, errorCode, "readIPDRXMLRecordHelper", UNREADABLE) != 0) return 2;
        // The XML reader sets the pointer to NULL when no record is left, and then there is
        // nothing to validate.
        if (*record != nullptr && hasSchemaLookup(context)) {
            rc = validateAgainstSchema(context, *record, errorCode);
            if (settle(context, rc, errorCode, "validateAgainstSchema", UNREADABLE) != 0) {
                return 2;
            }
        }
        ++context->IPDRCount.ipdrRecordCount;
        return 0;
    }
    if (context->DocType != XDR) return failWith(errorCode, 12);

    FILE* stream = context->StreamHandle;
    // Only a record, the document end or a failure leaves this loop. For the sequence descriptor,
    // descriptor, record, a single call learns both types and returns the record.
    for (;;) {
        int32_t discriminator = readXDRInt(stream);
        // Bytes missing at the end of input are read as zero, so the stream has to be checked
        // before the discriminator's value means anything.
        if (ipdr::detail::xdrReadFailed(stream)) {
            // A document that stops before its end element is truncated.
            *errorCode = 54;
            return settle(context, 2, errorCode, "readIPDRStreamElementHelper", UNREADABLE);
        }
        if (discriminator == IPDR_DOC_END) {
            // Only the discriminator of the end element has been consumed; its count and end time
            // stay in the stream for readDocEnd. The caller's FNFData is freed here, so other
            // pointers to it become invalid.
            freeFNFData(*record);
            *record = nullptr;
            break;
        }
        if (discriminator == IPDR_RECORD_DESCRIPTOR) {
            // A descriptor may be followed by another one; read on to the next element.
            if (readDescriptorElement(context, errorCode) != 0) return 2;
            continue;
        }
        if (discriminator != IPDR_RECORD) return failWith(errorCode, 28);
        if (readRecordElement(context, *record, errorCode) != 0) return 2;
        break;
    }
    ++context->IPDRCount.ipdrRecordCount;
    return 0;
}

// For XDR the stream must stand just behind the end discriminator, which is where readIPDR leaves
// it when it hands back NULL. Called earlier, it would take record bytes for the count and end
// time.
int readDocEnd(IPDRCommonParameters* context, DocEnd* docEnd, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (context == nullptr || docEnd == nullptr) return failWith(errorCode, 20);
    if (context->DocState != READABLE) return failWith(errorCode, 16);
    int rc;
    if (context->DocType == XDR) {
        rc = readIPDRXDRDocEndHelper(context, docEnd, errorCode);
        if (settle(context, rc, errorCode, "readIPDRXDRDocEndHelper", UNREADABLE) != 0) return 2;
    } else if (context->DocType == XML) {
        rc = readIPDRXMLDocEndHelper(context, docEnd, errorCode);
        if (settle(context, rc, errorCode, "readIPDRXMLDocEndHelper", UNREADABLE) != 0) return 2;
    } else {
        return failWith(errorCode, 12);
    }
    // Any further readIPDR or readDocEnd call now fails with 16 until a header is read again.
    context->DocState = UNREADABLE;
    return 0;
}

// Frees only the lists hanging below array and structure values; the value nodes stay with their
// owner. The pointers are cleared, so a second pass over the same values finds no stale list.
int freeIPDRRecordValues(IPDRDataNode* values) {
    if (values == nullptr) return 20;
    for (; values != nullptr; values = values->next) {
        // The type code decides which list is released, so it must still be the one the value was
        // built with.
        if (values->typeCode_ == ARRAY) {
            freeListArrayElement(values->arrayElements_);
            values->arrayElements_ = nullptr;
        } else if (values->typeCode_ == STRUCTURE) {
            freeListStructureArray(values->structureArray_);
            values->structureArray_ = nullptr;
        }
    }
    return 0;
}
