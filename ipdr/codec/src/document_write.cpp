// Document API, writing half: header, records (with XDR record descriptors announced on the
// fly) and document end, dispatched to the XDR encoder or the XML writer.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ipdr/document.h"
#include "ipdr/xdr.h"
#include "ipdr/xml_writer.h"
#include "record_copy.h"
#include "record_write.h"
#include "xdr_detail.h"

using ipdr::detail::failWith;
using ipdr::detail::settle;

namespace {

// FNFTypeCheck converts a descriptor's type to upper case before it compares, so an entry added
// here has to be in upper case or it can never match.
constexpr const char* kIpdrTypeNames[] = {
    "INTEGER",      "UNSIGNED_INTEGER", "HYPER",   "UNSIGNED_HYPER", "FLOAT",          "DOUBLE",
    "BYTE_ARRAY",   "UTF8_ARRAY",       "BOOLEAN", "SHORT",          "UNSIGNED_SHORT", "BYTE",
    "UNSIGNED_BYTE"};

struct ElementDeleter {
    void operator()(IPDRStreamElement* element) const { freeIPDRStreamElement(element); }
};
using ElementPtr = std::unique_ptr<IPDRStreamElement, ElementDeleter>;

// A header that holds lent lists: releases only what it owns.
struct LentHeader {
    IPDRHeader* header = newIPDRHeader();
    // writeHeader points nameSpaceInfo and serviceDefinitionURI at its caller's lists, so both are
    // cleared before freeIPDRHeader sees the header. The schemaNameSpace list is different:
    // writeHeader builds it by appending, so it belongs to the header and is freed here.
    ~LentHeader() {
        if (header == nullptr) return;
        header->nameSpaceInfo = nullptr;
        header->serviceDefinitionURI = nullptr;
        freeListSchemaNameSpace(&header->schemaNameSpace);
        header->schemaNameSpace = nullptr;
        freeIPDRHeader(header);
    }
};

// A context whose schema holds no lookups counts as having no schema, and writeRecord then skips
// validation instead of failing.
bool hasSchemaLookup(const IPDRCommonParameters* context) {
    return context->pSchema != nullptr && context->pSchema->lookupList != nullptr;
}

}  // namespace

// Builds a header from the arguments, validates it, encodes it in the context's format and only
// then opens the document for records. The namespace and service lists are lent for the duration
// of the call and stay with the caller. Missing arguments give 20, except nameSpaceInfo and
// otherInfo, which may be null and stand for empty lists.
int writeHeader(IPDRCommonParameters* context, int64_t startTime, const char* ipdrRecorderInfo,
                const char* defaultNameSpaceURI, ListNameSpaceInfo* nameSpaceInfo,
                ListServiceDefinitionURI* serviceDefinitionURI, const char* docId,
                ListSchemaNameSpace* otherInfo, int* errorCode) {
    // Without errorCode there is nowhere to store a code, so the bare result 2 is all the caller
    // gets.
    if (errorCode == nullptr) return 2;
    if (context == nullptr || ipdrRecorderInfo == nullptr || defaultNameSpaceURI == nullptr ||
        serviceDefinitionURI == nullptr || docId == nullptr) {
        return failWith(errorCode, 20);
    }
    if (context->StreamHandle == nullptr) return failWith(errorCode, 13);
    LentHeader lent;
    IPDRHeader* header = lent.header;
    if (header == nullptr) return failWith(errorCode, 61);
    // The caller's time is on the document clock, which runs 8 hours ahead, so 08:00 there is
    // written as 00:00 UTC. writeDocEnd shifts the end time by the same constant, and the two must
    // stay in step.
    header->startTime = startTime - kDocumentClockOffsetMs;
    // The version must match one of the two strings exactly. An empty version ends with 29 before
    // any byte of the header is encoded.
    if (context->version == "3.1") {
        std::printf("In version is 3.1\n");
        header->majorVersion = 3;
        header->minorVersion = 1;
    } else if (context->version == "3.5") {
        header->majorVersion = 3;
        header->minorVersion = 5;
    } else {
        return failWith(errorCode, 29);
    }
    header->defaultNameSpaceURI = defaultNameSpaceURI;
    header->docId = std::string(docId);
    header->ipdrRecorderInfo = std::string(ipdrRecorderInfo);
    header->nameSpaceInfo = nameSpaceInfo;
    header->serviceDefinitionURI = serviceDefinitionURI;
    ipdr::detail::TailSlot<ListSchemaNameSpace> schemaNameSpaces(&header->schemaNameSpace);
    // The texts go into a list of the header's own, in the caller's order, and otherInfo itself is
    // only read.
    for (; otherInfo != nullptr; otherInfo = otherInfo->next) {
        if (appendListSchemaNameSpace(schemaNameSpaces.get(), otherInfo->text.c_str()) != 0) {
            return failWith(errorCode, 61);
        }
    }

    int rc = validateHeader(header, errorCode);
    if (settle(context, rc, errorCode, "validateHeader", UNWRITEABLE) != 0) return 2;
    // Unlike the other steps, the two failure results are handled separately here: 1 is reported
    // through errorHandler and the header is still written, while 2 goes to exceptionHandler and
    // ends the call.
    rc = validateDocID(docId, errorCode);
    if (rc == 1) errorHandler(context, errorCode, "validateDocID");
    if (rc == 2) {
        exceptionHandler(context, errorCode, "validateDocID");
        return 2;
    }
    if (context->DocType == XDR) {
        rc = writeIPDRXDRHeaderHelper(context, header, errorCode);
        if (settle(context, rc, errorCode, "writeIPDRXDRHeaderHelper", UNWRITEABLE) != 0) return 2;
    } else if (context->DocType == XML) {
        rc = writeIPDRXMLHeaderHelper(context, header, errorCode);
        if (settle(context, rc, errorCode, "writeIPDRXMLHeaderHelper", UNWRITEABLE) != 0) return 2;
    } else {
        return failWith(errorCode, 12);
    }
    // Set only once the header has been encoded. writeRecord and writeDocEnd refuse with 18 in any
    // other state, so a failed header does not open the document.
    context->DocState = WRITEABLE;
    return 0;
}

// Checks the namespace list against the default namespace and stops at the first entry that breaks
// a rule. A header without namespaces passes.
int validateHeader(IPDRHeader* header, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (header == nullptr) return failWith(errorCode, 20);
    for (const ListNameSpaceInfo* ns = header->nameSpaceInfo; ns != nullptr; ns = ns->next) {
        // An entry without an ID stands for the default namespace, so its URI in lower case must
        // equal the default, or the result is 86. With the default "urn:a", an unnamed "URN:A"
        // passes and an unnamed "urn:b" does not. An entry with an ID must not carry the default
        // URI, which gives 91.
        if (ns->ID.empty()) {
            std::string lower;
            convToLowerCase(ns->URI.c_str(), &lower);
            if (lower != header->defaultNameSpaceURI) return failWith(errorCode, 86);
        } else if (ns->URI == header->defaultNameSpaceURI) {
            return failWith(errorCode, 91);
        }
    }
    return 0;
}

// Checks the type, the attribute names and the values in that order, and fills the record only
// when all three let it go on. The record gets its own descriptors, so it does not depend on the
// type afterwards, but array and structure values share their lists with the given values. The
// copies are appended, so the record should come in empty; after a failed copy it keeps the parts
// made so far.
int createFNFData(IPDRCommonParameters* context, FNFType* type, IPDRDataNode* values,
                  FNFData* record, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (type == nullptr || values == nullptr || record == nullptr || context == nullptr) {
        return failWith(errorCode, 20);
    }
    int rc = FNFTypeCheck(type, errorCode);
    if (settle(context, rc, errorCode, "FNFTypeCheck", UNWRITEABLE) != 0) return 2;
    rc = validateAttributeName(context, type->attributeList_, errorCode);
    if (settle(context, rc, errorCode, "populateAttributeDescriptorHashTable", UNWRITEABLE) != 0) {
        return 2;
    }
    rc = FNFDataCheck(values, type, errorCode);
    if (settle(context, rc, errorCode, "FNFDataCheck", UNWRITEABLE) != 0) return 2;

    record->typeName_ = type->serviceType_;
    // The first failing copy stops the ones after it, and its code is the one reported.
    rc = ipdr::detail::copyDescriptors(type->attributeList_, &record->attributeList_);
    if (rc == 0)
        rc = ipdr::detail::copyDescriptors(type->definitionList_, &record->definitionList_);
    if (rc == 0) rc = ipdr::detail::copyValues(values, &record->dataList_);
    return rc != 0 ? failWith(errorCode, rc) : 0;
}

// Accepts a type when each descriptor in attributeList_ names a known type in any mix of case, so
// "Unsigned_Short" matches UNSIGNED_SHORT. Nodes without a descriptor are passed over, and
// definitionList_ is not looked at. The first unknown name gives code 23 with result 1, while a
// bad argument goes through failWith.
int FNFTypeCheck(FNFType* type, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (type == nullptr) return failWith(errorCode, 20);
    for (const ListAttributeDescriptor* n = type->attributeList_; n != nullptr; n = n->next) {
        if (n->pAttributeDescriptor == nullptr) continue;
        std::string upper;
        convToUpperCase(n->pAttributeDescriptor->attributeType.c_str(), &upper);
        bool known = false;
        for (const char* name : kIpdrTypeNames) known = known || upper == name;
        if (!known) {
            *errorCode = 23;
            return 1;
        }
    }
    return 0;
}

// Checks that there is one value per attribute node and that text values have their text. It does
// not compare a value's type code with the type its descriptor names.
int FNFDataCheck(IPDRDataNode* values, FNFType* type, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (values == nullptr || type == nullptr) return failWith(errorCode, 20);
    int attributes = 0;
    for (const ListAttributeDescriptor* n = type->attributeList_; n != nullptr; n = n->next) {
        // Nodes without a descriptor count too, although FNFTypeCheck skips them. Three nodes with
        // two values therefore end with 24, whatever the nodes hold.
        ++attributes;
    }
    if (countListIPDRData(values) != attributes) return failWith(errorCode, 24);
    for (const IPDRDataNode* v = values; v != nullptr; v = v->next) {
        if ((v->typeCode_ == BYTE_ARRAY && v->value_.IPDRByteArray_ == nullptr) ||
            (v->typeCode_ == UTF8_ARRAY && v->value_.IPDRUTF8Array_ == nullptr)) {
            return failWith(errorCode, 94);
        }
    }
    return 0;
}

namespace ipdr::detail {

// Walks to the end of the warning list and gives null for an empty one, so even the first warning
// of a document shows as a change when writeRecord compares the end before and after validation.
IPDRErrorNode* lastWarning(const IPDRCommonParameters* context) {
    IPDRErrorNode* last = context->IPDRErrorList;
    while (last != nullptr && last->next != nullptr) last = last->next;
    return last;
}

// Runs one record through size check, state check, schema validation and encoding. In XDR a record
// names its layout by a descriptor identifier, so the descriptor has to be in the stream before
// the first record that uses it. Without a memo, each step runs for each record.
int writeRecord(IPDRCommonParameters* context, FNFData* record, WriteMemo* memo, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (record == nullptr || context == nullptr) return failWith(errorCode, 20);
    // Identifiers and outcomes hold for one document only. A memo with serial 4 and descriptor 3
    // that meets a context with serial 5 starts again with descriptor 0 and both flags false;
    // otherwise the record would name a descriptor this document may not have.
    if (memo != nullptr && memo->document != context->serial) *memo = WriteMemo{context->serial};
    // A record of a layout written before needs no key size: it had one then.
    if ((memo == nullptr || !memo->written) && getFNFDataStructureSize(record) < 0) {
        return failWith(errorCode, 61);
    }
    if (context->DocState != WRITEABLE) return failWith(errorCode, 18);

    int rc;
    if (hasSchemaLookup(context) && (memo == nullptr || !memo->validated)) {
        // Taken before the call, because validation can add warnings to this same list.
        const IPDRErrorNode* before = lastWarning(context);
        rc = validateAgainstSchema(context, record, errorCode);
        // The outcome of a layout is the same for all its records; only a clean one (no
        // warning recorded) is kept, so that warnings are recorded for every record.
        const bool clean = rc == 0 && lastWarning(context) == before;
        if (settle(context, rc, errorCode, "validateAgainstSchema", UNWRITEABLE) != 0) return 2;
        if (memo != nullptr && clean) memo->validated = true;
    }
    if (context->DocType == XML) {
        rc = writeIPDRXMLRecordHelper(context, record, errorCode);
        if (settle(context, rc, errorCode, "writeIPDRXMLRecordHelper", UNWRITEABLE) != 0) return 2;
        // Counts only records that were written, since writeDocEnd derives the document's record
        // count from this number.
        ++context->IPDRCount.ipdrRecordCount;
        if (memo != nullptr) memo->written = true;
        return 0;
    }
    if (context->DocType != XDR) return failWith(errorCode, 12);

    // The identifier is sought in three places: the memo, then the descriptor table under the
    // serialized layout, and last createDescriptor, which announces a new one. Zero means not
    // known at each stage, so a real identifier must not be 0.
    int32_t id = memo != nullptr ? memo->descriptorID : 0;
    if (id == 0) {
        std::vector<char> key(static_cast<size_t>(getFNFDataStructureSize(record)), '\0');
        rc = serializeFNFDataStructure(record, key.data(), errorCode);
        if (settle(context, rc, errorCode, "serializeFNFDataStructure", UNWRITEABLE) != 0) {
            return 2;
        }
        const char* known = context->DescriptorTable != nullptr
                                ? HashTableLookup(context->DescriptorTable, key.data())
                                : nullptr;
        // The table hands the identifier back as text, so "7" becomes 7, and a missing entry
        // becomes 0 and leads to a new descriptor.
        id = known != nullptr ? std::atoi(known) : 0;
        if (id == 0) {
            rc = createDescriptor(context, record->attributeList_, record, errorCode);
            if (settle(context, rc, errorCode, "createDescriptor", UNWRITEABLE) != 0) return 2;
            // createDescriptor has already moved the counter on. If it stood at 5, the new
            // descriptor is 5, the counter is now 6, and 6 - 1 gives the identifier back.
            id = context->descriptorCount - 1;
        }
        if (memo != nullptr) memo->descriptorID = id;
    }

    // The record element lends the record itself (it is written, not kept) where a copy
    // would hold the same.
    std::unique_ptr<FNFData, int (*)(FNFData*)> copy(nullptr, freeFNFData);
    // When a copy is needed, it leaves out nodes without a descriptor and turns values of other
    // codes into empty ones. It is held until the function returns, so it outlives the write
    // below.
    if (!recordCopiesAsItIs(record)) {
        copy.reset(newFNFData());
        if (!copy || copyRecord(record, copy.get()) != 0) return failWith(errorCode, 61);
    }
    // The body, the element body and the element live on the stack and only point at each other
    // and at the record. They must not be passed to freeIPDRStreamElement, which is for elements
    // from newIPDRStreamElement.
    IPDRRecord body{id, copy ? copy.get() : record};
    IPDRStreamElementBody elementBody{};
    elementBody.member_.pIPDRRecord = &body;
    elementBody.kind_ = IPDR_RECORD;
    IPDRStreamElement element{IPDR_RECORD, &elementBody};
    rc = writeIPDRStreamElementHelper(context, &element, errorCode);
    if (settle(context, rc, errorCode, "writeIPDRStreamElementHelper", UNWRITEABLE) != 0) return 2;
    ++context->IPDRCount.ipdrRecordCount;
    // Set last, so that a layout whose first record failed has its size checked again next time.
    if (memo != nullptr) memo->written = true;
    return 0;
}

}  // namespace ipdr::detail

// Passes no memo, so layouts are recognised through the descriptor table alone.
// RecordLayout::writeRecord takes the same path with a memo.
int writeIPDR(IPDRCommonParameters* context, FNFData* record, int* errorCode) {
    return ipdr::detail::writeRecord(context, record, nullptr, errorCode);
}

// Registers a layout under the next free identifier and writes its descriptor to the stream. The
// table key is built from attributeList and the type name, while the written descriptor is copied
// from the record's own lists; writeRecord passes the record's attributeList_, so both describe
// one layout.
int createDescriptor(IPDRCommonParameters* context, ListAttributeDescriptor* attributeList,
                     FNFData* record, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (context == nullptr || attributeList == nullptr || record == nullptr) {
        return failWith(errorCode, 20);
    }
    ElementPtr element(newIPDRStreamElement(IPDR_RECORD_DESCRIPTOR));
    std::unique_ptr<FNFType, int (*)(FNFType*)> type(newFNFType(), freeFNFType);
    if (!element || !type || context->DescriptorTable == nullptr) return failWith(errorCode, 61);
    element->descriminator_ = IPDR_RECORD_DESCRIPTOR;
    type->serviceType_ = record->typeName_;
    type->attributeList_ = attributeList;  // lent: the key walk empties the field
    int32_t keySize = getFNFTypeStructureSize(type.get());
    if (keySize < 0) {
        // The type's deleter runs on return, so the lent list has to be detached first or it would
        // be freed along with the type.
        type->attributeList_ = nullptr;
        return failWith(errorCode, 61);
    }
    std::vector<char> key(static_cast<size_t>(keySize), '\0');
    int rc = serializeFNFTypeStructure(type.get(), key.data(), errorCode);
    // Detached before settle can lead to a return, for the same reason as above.
    type->attributeList_ = nullptr;
    if (settle(context, rc, errorCode, "serializeFNFTypeStructure", UNWRITEABLE) != 0) return 2;
    // writeRecord looks this key up with bytes from serializeFNFDataStructure, so both serializers
    // must give the same bytes for the same layout, or each record would announce its descriptor
    // again.
    if (HashTableStoreInt(context->DescriptorTable, key.data(), context->descriptorCount) != 0) {
        return failWith(errorCode, 61);
    }

    RecordDescriptor* descriptor = element->body_->member_.pRecordDescriptor;
    descriptor->descriptorID_ = context->descriptorCount;
    descriptor->typeName_ = record->typeName_;
    rc = ipdr::detail::copyDescriptors(record->attributeList_, &descriptor->attributeList_);
    if (rc == 0) {
        rc = ipdr::detail::copyDescriptors(record->definitionList_, &descriptor->definitionList_);
    }
    if (rc != 0) return failWith(errorCode, rc);
    // Moves on before the write, so the number is used up even if the write fails.
    ++context->descriptorCount;
    rc = writeIPDRStreamElementHelper(context, element.get(), errorCode);
    return settle(context, rc, errorCode, "writeIPDRStreamElementHelper", UNWRITEABLE);
}

// Closes a document that writeHeader opened: writes the record count and end time, flushes the
// stream and shuts the document to further records.
int writeDocEnd(IPDRCommonParameters* context, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (context == nullptr) return failWith(errorCode, 20);
    if (context->DocState != WRITEABLE) return failWith(errorCode, 18);
    // The number written is one below the running counter, so a counter of 4 gives 3. The
    // counter's starting value and this subtraction depend on each other.
    DocEnd docEnd{context->IPDRCount.ipdrRecordCount - 1, 0};
    uint64_t now = 0;
    int rc = getTime(&now, errorCode);
    if (settle(context, rc, errorCode, "getTime", UNWRITEABLE) != 0) return 2;
    // The document clock runs 8 hours ahead; the end time is written in UTC like the start.
    docEnd.endTime = static_cast<int64_t>(now) - kDocumentClockOffsetMs;

    // Names the step for settle, both after the encoding and again if the flush fails.
    const char* label;
    if (context->DocType == XML) {
        label = "writeIPDRXMLDocEndHelper";
        rc = writeIPDRXMLDocEndHelper(context, &docEnd, errorCode);
    } else if (context->DocType == XDR) {
        label = "writeIPDRStreamElementHelper";
        ElementPtr element(newIPDRStreamElement(IPDR_DOC_END));
        if (!element) return failWith(errorCode, 61);
        element->descriminator_ = IPDR_DOC_END;
        *element->body_->member_.pDocEnd = docEnd;
        rc = writeIPDRStreamElementHelper(context, element.get(), errorCode);
    } else {
        return failWith(errorCode, 12);
    }
    if (settle(context, rc, errorCode, label, UNWRITEABLE) != 0) return 2;
    // Buffered bytes reach the file here: a full disk shows now, not after the caller's close.
    if (context->StreamHandle == nullptr || std::fflush(context->StreamHandle) != 0 ||
        std::ferror(context->StreamHandle) != 0) {
        *errorCode = 15;
        // Called for what it does with the failure; the function returns 2 whatever settle
        // answers.
        settle(context, 2, errorCode, label, UNWRITEABLE);
        return 2;
    }
    // Reached only after a successful flush. From here on, another record or a second document end
    // is refused with 18.
    context->DocState = UNWRITEABLE;
    return 0;
}
