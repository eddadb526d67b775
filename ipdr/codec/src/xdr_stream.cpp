// XDR stream elements: the discriminator and its body (record descriptor, record or
// document end), and the record frame around the values.
#include "ipdr/xdr.h"
#include "xdr_detail.h"

using ipdr::detail::failWith;
using ipdr::detail::settle;

int writeIPDRStreamElementHelper(IPDRCommonParameters* context, IPDRStreamElement* element,
                                 int* errorCode) {
    if (context == nullptr || element == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    // The kind selects which union member of the body is used, so for the known kinds the body
    // must exist and carry the same kind. This is settled before the first byte is written, so a
    // mismatch leaves the stream untouched.
    int32_t kind = element->descriminator_;
    if (kind >= IPDR_RECORD_DESCRIPTOR && kind <= IPDR_DOC_END &&
        (element->body_ == nullptr || element->body_->kind_ != kind)) {
        return failWith(errorCode, 28);  // the body holds another kind of member
    }
    FILE* stream = context->StreamHandle;
    // The discriminator precedes the body because the reader chooses its branch from it.
    int rc = writeXDRInt(kind, stream);
    if (rc != 0) return failWith(errorCode, rc);
    switch (kind) {
        case IPDR_RECORD_DESCRIPTOR:
            rc = writeRecordDescriptorHelper(context, element->body_->member_.pRecordDescriptor,
                                             errorCode);
            if (settle(context, rc, errorCode, "writeRecordDescriptorHelper", UNWRITEABLE) != 0) {
                return 2;
            }
            break;
        case IPDR_RECORD:
            rc = writeIPDRXDRRecordHelper(context, element->body_->member_.pIPDRRecord, errorCode);
            if (settle(context, rc, errorCode, "writeIPDRXDRRecordHelper", UNWRITEABLE) != 0) {
                return 2;
            }
            break;
        case IPDR_DOC_END:
            rc = writeIPDRXDRDocEndHelper(context, element->body_->member_.pDocEnd, errorCode);
            if (settle(context, rc, errorCode, "writeIPDRXDRDocEndHelper", UNWRITEABLE) != 0) {
                return 2;
            }
            break;
        // A kind outside the descriptor-to-document-end range passes the check above and gets its
        // discriminator written with no body.
        default:
            break;
    }
    // A stream that refused bytes is a failure, whichever item it was.
    return ipdr::detail::xdrWriteFailed(stream) ? failWith(errorCode, 15) : 0;
}

int readIPDRStreamElementHelper(IPDRCommonParameters* context, IPDRStreamElement* element,
                                ListAttributeDescriptor* structureList, int* errorCode) {
    if (context == nullptr || element == nullptr || element->body_ == nullptr ||
        errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    FILE* stream = context->StreamHandle;
    // A preset descriptor or record kind means the caller has already consumed the discriminator,
    // so it is not read again. Any other value, a preset IPDR_DOC_END included, makes this call
    // read four bytes for it.
    int32_t kind = element->descriminator_;
    if (kind != IPDR_RECORD_DESCRIPTOR && kind != IPDR_RECORD) {
        kind = readXDRInt(stream);
        if (ipdr::detail::xdrReadFailed(stream)) return failWith(errorCode, 54);
    }
    // An element of another kind than the one the body was made for is refused, so that a
    // descriptor is never read into a record and the reverse.
    if (kind < IPDR_RECORD_DESCRIPTOR || kind > IPDR_DOC_END || kind != element->body_->kind_) {
        return failWith(errorCode, 28);
    }
    // The kind stays in the element after the call. An element used again for a descriptor or
    // record therefore skips the discriminator read unless the caller resets this field first.
    element->descriminator_ = kind;
    int rc = 0;
    switch (kind) {
        case IPDR_RECORD_DESCRIPTOR: {
            RecordDescriptor* descriptor = element->body_->member_.pRecordDescriptor;
            rc = readRecordDescriptorHelper(context, descriptor, errorCode);
            if (settle(context, rc, errorCode, "readRecordDescriptorHelper", UNREADABLE) != 0) {
                return 2;
            }
            // Names can be validated only once the descriptor has been read, since that call fills
            // the attribute list checked here.
            rc = validateAttributeName(context, descriptor->attributeList_, errorCode);
            if (settle(context, rc, errorCode, "validateAttributeName", UNREADABLE) != 0) {
                return 2;
            }
            break;
        }
        case IPDR_RECORD:
            rc = readIPDRXDRRecordHelper(context, element->body_->member_.pIPDRRecord,
                                         structureList, errorCode);
            if (settle(context, rc, errorCode, "readIPDRXDRRecordHelper", UNREADABLE) != 0) {
                return 2;
            }
            break;
        // For a document end, only the discriminator is consumed here; the fields of its body are
        // not read by this function.
        default:
            break;
    }
    return 0;
}

// Writes the descriptor ID and then the values. The ID must come first: the values carry no type
// tags, so a reader has to find the descriptor before it can tell where one value ends and the
// next begins.
int writeIPDRXDRRecordHelper(IPDRCommonParameters* context, IPDRRecord* record, int* errorCode) {
    if (context == nullptr || record == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    int rc = writeXDRInt(record->descriptorID_, context->StreamHandle);
    if (rc != 0) return failWith(errorCode, rc);
    rc = writeFNFDataHelper(context, record->fnfData_, errorCode);
    return settle(context, rc, errorCode, "writeFNFDataHelper", UNWRITEABLE);
}

int readIPDRXDRRecordHelper(IPDRCommonParameters* context, IPDRRecord* record,
                            ListAttributeDescriptor* structureList, int* errorCode) {
    if (context == nullptr || record == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    FILE* stream = context->StreamHandle;
    // The ID is stored in the record before the check, so after a failure the field may hold a
    // value padded with zeros. Callers should rely on it only when the call returned 0.
    record->descriptorID_ = readXDRInt(stream);
    if (ipdr::detail::xdrReadFailed(stream)) return failWith(errorCode, 54);
    // The ID just read selects the descriptor that drives the decoding, and structureList supplies
    // further structure definitions. Values are appended to the record's own fnfData_, so that
    // object must exist before the call.
    int rc = readFNFDataHelper(context, record->fnfData_, record->descriptorID_, structureList,
                               errorCode);
    return settle(context, rc, errorCode, "readFNFDataHelper", UNREADABLE);
}
