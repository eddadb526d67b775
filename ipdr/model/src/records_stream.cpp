// XDR stream records: record descriptors, records, stream elements and the document end.
#include <cinttypes>
#include <cstdio>
#include <new>

#include "ipdr/records.h"
#include "list_helpers.h"

using namespace ipdr::detail;

namespace {

// Creates, fills, prints and frees the parts of a record stream. A stream element holds a body,
// and the body's kind_ tells which pointer in member_ is in use: a record descriptor, a record or
// a document end. Creation works from the outside in and undoes itself when an inner allocation
// fails; freeing releases the inner object before its holder. The new functions return nullptr
// when memory runs out, while the others return 0, or kMissing for a null first argument.
constexpr int kMissing = 20;
constexpr int kNoMemory = 61;

}  // namespace

// ---- RecordDescriptor ----

RecordDescriptor* newRecordDescriptor() {
    return new (std::nothrow) RecordDescriptor{};
}

// The descriptor owns both lists, so they are released through its fields while it still exists.
int freeRecordDescriptor(RecordDescriptor* descriptor) {
    if (descriptor == nullptr) return kMissing;
    freeListAttributeDescriptor(&descriptor->attributeList_);
    freeListAttributeDescriptor(&descriptor->definitionList_);
    delete descriptor;
    return 0;
}

int printRecordDescriptor(RecordDescriptor* descriptor) {
    if (descriptor == nullptr) return kMissing;
    std::printf("\npRecordDescriptor->descriptorID_ = %d", descriptor->descriptorID_);
    std::printf("\npRecordDescriptor->typeName_ = %s", descriptor->typeName_.c_str());
    printListAttributeDescriptor(descriptor->attributeList_);
    return 0;
}

// Stores the two list pointers themselves, not copies. freeRecordDescriptor later releases both,
// so the caller hands them over and must not free them or pass one list for both parameters.
int setRecordDescriptor(RecordDescriptor* descriptor, int descriptorID, const char* typeName,
                        ListAttributeDescriptor* attributeList,
                        ListAttributeDescriptor* definitionList) {
    if (descriptor == nullptr) return kMissing;
    try {
        // This is the step that can throw, so it comes first: on kNoMemory the ID and both list
        // pointers still have their former values, and the lists remain the caller's.
        descriptor->typeName_ = orNull(typeName);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    descriptor->descriptorID_ = descriptorID;
    descriptor->attributeList_ = attributeList;
    descriptor->definitionList_ = definitionList;
    return 0;
}

// ---- IPDRRecord ----

IPDRRecord* newIPDRRecord() {
    auto* record = new (std::nothrow) IPDRRecord{};
    if (record == nullptr) return nullptr;
    // A record is handed out only with its FNFData in place; if that part cannot be made, the
    // half-built record is dropped and the caller sees the same nullptr as for a failed record.
    record->fnfData_ = newFNFData();
    if (record->fnfData_ == nullptr) {
        delete record;
        return nullptr;
    }
    return record;
}

int freeIPDRRecord(IPDRRecord* record) {
    if (record == nullptr) return kMissing;
    // The record owns its FNFData, which therefore goes first; after the delete the pointer could
    // no longer be read.
    if (record->fnfData_ != nullptr) freeFNFData(record->fnfData_);
    delete record;
    return 0;
}

int printIPDRRecord(IPDRRecord* record) {
    if (record == nullptr) return kMissing;
    std::printf("\npIPDRRecord->descriptorID_ = %d", record->descriptorID_);
    printFNFData(record->fnfData_);
    return 0;
}

// ---- Stream elements ----

IPDRStreamElementBody* newIPDRStreamElementBody(int descriminator) {
    auto* body = new (std::nothrow) IPDRStreamElementBody{};
    if (body == nullptr) return nullptr;
    bool made = true;
    // Makes the one member that matches the requested kind. The result is noted in made, so the
    // three cases share a single cleanup below.
    switch (descriminator) {
        case IPDR_RECORD_DESCRIPTOR:
            body->member_.pRecordDescriptor = newRecordDescriptor();
            made = body->member_.pRecordDescriptor != nullptr;
            break;
        case IPDR_RECORD:
            body->member_.pIPDRRecord = newIPDRRecord();
            made = body->member_.pIPDRRecord != nullptr;
            break;
        case IPDR_DOC_END:
            body->member_.pDocEnd = newDocEnd();
            made = body->member_.pDocEnd != nullptr;
            break;
        // An unknown kind is not an error: the caller gets a body with no member created and kind_
        // left at its initial value.
        default:
            return body;
    }
    // The member pointer is null here, so deleting the body alone leaks nothing.
    if (!made) {
        delete body;
        return nullptr;
    }
    // Set only once the member exists, because the free and print functions pick the member by
    // kind_.
    body->kind_ = descriminator;
    return body;
}

int freeIPDRStreamElementBody(IPDRStreamElementBody* body) {
    if (body == nullptr) return kMissing;
    // Must list the same kinds as newIPDRStreamElementBody; a kind added there but not here would
    // fall to the default and leak its member.
    switch (body->kind_) {
        case IPDR_RECORD_DESCRIPTOR:
            freeRecordDescriptor(body->member_.pRecordDescriptor);
            break;
        case IPDR_RECORD:
            freeIPDRRecord(body->member_.pIPDRRecord);
            break;
        case IPDR_DOC_END:
            freeDocEnd(body->member_.pDocEnd);
            break;
        default:
            break;
    }
    delete body;
    return 0;
}

// Codes returned by the nested print functions are dropped, so a non-null body gives 0 even if its
// member is null.
int printIPDRStreamElementBody(IPDRStreamElementBody* body) {
    if (body == nullptr) return kMissing;
    switch (body->kind_) {
        case IPDR_RECORD_DESCRIPTOR:
            printRecordDescriptor(body->member_.pRecordDescriptor);
            break;
        case IPDR_RECORD:
            std::printf("\nflag = %d", body->kind_);
            printIPDRRecord(body->member_.pIPDRRecord);
            break;
        case IPDR_DOC_END:
            // The fields are read directly here, so this case needs its own null check; the other
            // two leave that to the functions they call.
            if (body->member_.pDocEnd != nullptr) {
                std::printf("\n Count = %d", body->member_.pDocEnd->count);
                std::printf("\n End Time = %" PRId64, body->member_.pDocEnd->endTime);
            }
            break;
        default:
            break;
    }
    return 0;
}

IPDRStreamElement* newIPDRStreamElement(int descriminator) {
    auto* element = new (std::nothrow) IPDRStreamElement{};
    if (element == nullptr) return nullptr;
    element->body_ = newIPDRStreamElementBody(descriminator);
    // A null body can only mean that memory ran out, since unknown kinds still yield a body.
    if (element->body_ == nullptr) {
        delete element;
        return nullptr;
    }
    return element;
}

int freeIPDRStreamElement(IPDRStreamElement* element) {
    if (element == nullptr) return kMissing;
    if (element->body_ != nullptr) freeIPDRStreamElementBody(element->body_);
    delete element;
    return 0;
}

int printIPDRStreamElement(IPDRStreamElement* element) {
    if (element == nullptr) return kMissing;
    std::printf("\nIPDRStreamElement->descriminator_ = %d", element->descriminator_);
    printIPDRStreamElementBody(element->body_);
    return 0;
}

// ---- DocEnd ----

DocEnd* newDocEnd() {
    return new (std::nothrow) DocEnd{};
}

int freeDocEnd(DocEnd* docEnd) {
    if (docEnd == nullptr) return kMissing;
    delete docEnd;
    return 0;
}

int printDocEnd(DocEnd* docEnd) {
    if (docEnd == nullptr) return kMissing;
    // The empty precision in the format means no decimals, so an end time of 1500 prints as 1500.
    // As a double, the value is exact up to 2 to the power 53.
    std::printf("\nDocEnd->endTime = %.lf", static_cast<double>(docEnd->endTime));
    std::printf("\nDocEnd->count = %d", docEnd->count);
    return 0;
}
