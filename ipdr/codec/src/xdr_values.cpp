// XDR record values: the value part of a record element (marker, then one item per
// attribute: scalars, arrays, structures and arrays of structures), written and read back.
#include <cstring>
#include <memory>
#include <string>

#include "ipdr/xdr.h"
#include "ipdr/xml_writer.h"
#include "xdr_detail.h"

using ipdr::detail::Definitions;
using ipdr::detail::TailSlot;

namespace {

// Callers test this before writing or reading a value. On the write side it matters most:
// writeTypedValue returns 0 without output for an unknown type, so an unchecked code would
// silently drop a value and shift everything after it.
bool isIpdrType(unsigned int code) {
    return code >= 0x21 && code <= 0x2D;
}

// ---- writing ----

bool isTextType(unsigned int code) {
    // These three types keep their value as a character pointer in the union, BOOLEAN included,
    // which is held as the text "1" or "0". The remaining types keep a number.
    return code == BYTE_ARRAY || code == UTF8_ARRAY || code == BOOLEAN;
}

// Writes one encoding of a value of the given IPDR type; 0, 15, or 25 when the value holds a
// text where the type wants a number or the reverse (its union member would be misread).
// A value of code 0 carries no value and is written as zero.
int writeTypedValue(unsigned int type, int32_t valueCode, const IPDRValue& value, FILE* stream,
                    const std::string& version) {
    // Only the text/number distinction is compared, not the exact code. An UNSIGNED_BYTE attribute
    // whose value was read back with code INTEGER therefore still passes.
    if (valueCode != 0 && isTextType(type) != isTextType(static_cast<unsigned int>(valueCode))) {
        return 25;
    }
    switch (type) {
        case INTEGER:
            return writeXDRInt(value.IPDRLong_, stream);
        case UNSIGNED_INTEGER:
            return writeXDRUnsignedInt(value.IPDRULong_, stream);
        case HYPER:
            return writeXDRHyper(value.IPDRLongLong_, stream);
        case UNSIGNED_HYPER:
            return writeXDRUnsignedHyper(value.IPDRULongLong_, stream);
        case FLOAT:
            return writeXDRFloat(value.IPDRFloat_, stream);
        case DOUBLE:
            return writeXDRDouble(value.IPDRDouble_, stream);
        // The count is the length up to the first zero byte, and a null pointer counts as 0. An
        // empty array is just the four-byte count, with no body or padding after it.
        case BYTE_ARRAY: {
            int32_t n = getByteArrayLength(value.IPDRByteArray_);
            int rc = writeXDRInt(n, stream);
            if (rc != 0 || n == 0) return rc;
            return writeXDRByteArray(reinterpret_cast<const unsigned char*>(value.IPDRByteArray_),
                                     stream, n, version.c_str());
        }
        case UTF8_ARRAY: {
            const char* text = value.IPDRUTF8Array_ != nullptr ? value.IPDRUTF8Array_ : "";
            // In a "3.1" document "abcde" takes 12 bytes: four for the count 5, five for the text
            // and three of padding. In other versions it takes 9. The count excludes the padding.
            int rc = writeXDRInt(static_cast<int32_t>(std::strlen(text)), stream);
            return rc != 0 ? rc : writeXDRString(text, stream, version.c_str());
        }
        case BOOLEAN: {
            const char* text = value.IPDRBoolean_;
            // The stored form of true is "1", while writeXDRBoolean expects "true", so the text is
            // translated here. Null or any other text is written as false.
            bool truth = text != nullptr && std::strcmp(text, "1") == 0;
            return writeXDRBoolean(truth ? "true" : "false", stream);
        }
        case BYTE:
            return writeXDRByte(value.IPDRLong_, stream);
        // Takes four bytes although BYTE takes one; UNSIGNED_SHORT likewise takes four where SHORT
        // takes two. readTypedValue uses the same widths, so a change on one side must be made on
        // both.
        case UNSIGNED_BYTE:
            return writeXDRInt(static_cast<int32_t>(value.IPDRULong_), stream);
        case SHORT:
            return writeXDRShort(value.IPDRShort_, stream);
        case UNSIGNED_SHORT:
            return writeXDRUnsignedInt(value.IPDRUShort_, stream);
        default:
            return 0;
    }
}

// Writes an element count and that many elements of the list; 24 when the list holds fewer
// elements than its count claims.
int writeElements(unsigned int type, int32_t count, ArrayElementNode* elements, FILE* stream,
                  const std::string& version) {
    if (count < 0) return 24;
    int rc = writeXDRInt(count, stream);
    // The count is already in the stream when a short list is discovered, so a 24 from inside the
    // loop leaves a partial array behind. Elements beyond the count are ignored.
    for (int32_t k = 0; rc == 0 && k < count; ++k, elements = elements->next) {
        if (elements == nullptr) return 24;
        rc = writeTypedValue(type, elements->typeCode_, elements->value_, stream, version);
    }
    return rc;
}

const IPDRValue kZeroValue{};

// Writes one structure instance of type `typeName`, taking basic members' values from the
// member cursor, which nested structure members share.
int writeInstance(IPDRCommonParameters* context, FNFData* record, const std::string& typeName,
                  StructureMemberNode** cursor, int depth, int* errorCode) {
    // Nesting starts at depth 1 and grows by one per nested structure. The limit ends the
    // recursion for a type that contains itself, directly or through others.
    if (depth > ipdr::detail::kMaxXdrNesting) return ipdr::detail::failWith(errorCode, 60);
    AttributeDescriptor* definition =
        ipdr::detail::findDefinition(record->definitionList_, ipdr::detail::localName(typeName));
    if (definition == nullptr) return ipdr::detail::failWith(errorCode, 60);
    FILE* stream = context->StreamHandle;
    ListString* size = definition->memberSizeList;
    for (ListString* name = definition->memberNameList; name != nullptr; name = name->next) {
        // Names and sizes are parallel lists. The size must advance before the `continue`
        // statements below, or later members would be paired with the wrong size. A missing size
        // counts as "0", a single value.
        std::string sizeText = size != nullptr ? size->text : "0";
        if (size != nullptr) size = size->next;
        AttributeDescriptor* member =
            ipdr::detail::findDefinition(record->definitionList_, name->text);
        // A name without a definition is skipped without taking a node from the cursor.
        // readInstance skips it too, so member lists built there stay aligned.
        if (member == nullptr) continue;
        const char* memberType = ipdr::detail::schemaTypeWithoutPrefix(*member);
        int kind = checkForBasicType(memberType);
        if (kind == 0) {
            // The same cursor is passed down because nested members lie flat in one list. For
            // members a, B{b1, b2}, c the nodes are a, b1, b2, c; after the recursion the cursor
            // stands at c.
            int rc = writeInstance(context, record, memberType, cursor, depth + 1, errorCode);
            if (rc != 0) return rc;
            continue;
        }
        // A member without a schema type is written as a basic member, as its descriptor is.
        unsigned int type = convAttributeTypeToTypeCode(member->attributeType.c_str());
        if (!isIpdrType(type)) return ipdr::detail::failWith(errorCode, 23);
        StructureMemberNode* node = *cursor;
        if (node != nullptr) *cursor = node->next;
        int rc;
        // Size "0" means one bare value without a count; any other size means a count followed by
        // that many elements. When the nodes run out, a single value is written as zero and an
        // array as count 0, so the layout stays complete.
        if (sizeText == "0") {
            const ArrayElementNode* first = node != nullptr ? node->arrayElements_ : nullptr;
            rc = first != nullptr ? writeTypedValue(type, first->typeCode_, first->value_, stream,
                                                    context->version)
                                  : writeTypedValue(type, 0, kZeroValue, stream, context->version);
        } else if (node == nullptr) {
            rc = writeXDRInt(0, stream);
        } else {
            rc = writeElements(type, node->noOfElements_, node->arrayElements_, stream,
                               context->version);
        }
        if (rc != 0) return ipdr::detail::failWith(errorCode, rc);
    }
    return 0;
}

// The instance list of a structure value: count from the first holder, instance k the first
// structure of holder k. 24 when fewer holders than the count.
int structureInstances(const IPDRDataNode* value, int32_t* count, StructureArrayNode** holders) {
    *holders = value != nullptr ? value->structureArray_ : nullptr;
    *count = *holders != nullptr ? (*holders)->noOfStructures_ : 0;
    if (*count < 0) return 24;
    int32_t available = 0;
    // Counting stops once enough holders are found, so a longer list is accepted. Because 0 is
    // returned only when the full count is present, the caller can step through that many holders
    // without null checks.
    for (StructureArrayNode* h = *holders; h != nullptr && available < *count; h = h->next) {
        ++available;
    }
    return available < *count ? 24 : 0;
}

int writeStructureValue(IPDRCommonParameters* context, FNFData* record,
                        AttributeDescriptor* attribute, const std::string& typeName,
                        IPDRDataNode* value, int* errorCode) {
    FILE* stream = context->StreamHandle;
    int32_t count = 0;
    StructureArrayNode* holders = nullptr;
    if (structureInstances(value, &count, &holders) != 0) {
        return ipdr::detail::failWith(errorCode, 24);
    }
    // An attribute with noOfElements 0 holds one instance and gets no count in the stream. If
    // there is no holder, the cursor is null and writeInstance fills the members with zeros or
    // empty arrays.
    if (attribute->noOfElements == 0) {
        StructureMemberNode* cursor = holders != nullptr && holders->structures_ != nullptr
                                          ? holders->structures_->members_
                                          : nullptr;
        return writeInstance(context, record, typeName, &cursor, 1, errorCode);
    }
    int rc = writeXDRInt(count, stream);
    if (rc != 0) return ipdr::detail::failWith(errorCode, rc);
    for (int32_t k = 0; k < count; ++k, holders = holders->next) {
        // Each instance starts with its own cursor. Nodes left over from one instance are dropped
        // rather than carried into the next.
        StructureMemberNode* cursor =
            holders->structures_ != nullptr ? holders->structures_->members_ : nullptr;
        rc = writeInstance(context, record, typeName, &cursor, 1, errorCode);
        if (rc != 0) return rc;
    }
    return 0;
}

// ---- reading ----

// One value read from the document, in the form the append operations take.
struct ReadValue {
    int32_t code = 0;
    IPDRValue value{};
    std::string text;
    // Text and wide types yield a pointer into this object, so the result must be used while the
    // object lives and before its text changes. Integers up to 32 bits are passed through
    // IPDRValueArgument instead. Both hyper types share one union address, so one branch serves
    // them.
    void* argument() {
        switch (code) {
            case HYPER:
            case UNSIGNED_HYPER:
                return &value.IPDRLongLong_;
            case FLOAT:
                return &value.IPDRFloat_;
            case DOUBLE:
                return &value.IPDRDouble_;
            case BYTE_ARRAY:
            case UTF8_ARRAY:
            case BOOLEAN:
                return text.data();
            case UNSIGNED_INTEGER:
            case UNSIGNED_SHORT:
                return IPDRValueArgument(value.IPDRULong_);
            default:
                return IPDRValueArgument(value.IPDRLong_);
        }
    }
};

// Reads one encoding of the given type; `member` selects the codes of structure members.
// 0, or the failure code (54 truncated, 34 impossible length, 61 memory).
int readTypedValue(unsigned int type, bool member, IPDRCommonParameters* context, ReadValue& out) {
    FILE* stream = context->StreamHandle;
    out.code = static_cast<int32_t>(type);
    switch (type) {
        case INTEGER:
            out.value.IPDRLong_ = readXDRInt(stream);
            break;
        case UNSIGNED_INTEGER:
            out.value.IPDRULong_ = readXDRUnsignedInt(stream);
            break;
        case HYPER:
            out.value.IPDRLongLong_ = readXDRHyper(stream);
            break;
        case UNSIGNED_HYPER:
            out.value.IPDRULongLong_ = readXDRUnsignedHyper(stream);
            break;
        case FLOAT:
            out.value.IPDRFloat_ = readXDRFloat(stream);
            break;
        case DOUBLE:
            out.value.IPDRDouble_ = readXDRDouble(stream);
            break;
        case BYTE_ARRAY:
        case UTF8_ARRAY: {
            int rc = ipdr::detail::readCountedText(stream, context->version, out.text);
            if (rc != 0) return rc;
            // Values are NUL-terminated texts: a byte array ends at its first zero byte.
            out.text.resize(std::strlen(out.text.c_str()));
            break;
        }
        case BOOLEAN:
            // Any nonzero byte becomes "1", the form writeTypedValue recognises as true. A byte of
            // 7 is therefore written back as 1.
            out.text.assign(1, readXDRBoolean(stream) != 0 ? '1' : '0');
            break;
        case BYTE:
            out.value.IPDRLong_ = readXDRByte(stream);
            // Structure members report a BYTE as INTEGER, while plain attributes keep BYTE.
            // readInstance applies the same mapping to the member node, so the codes of node and
            // elements agree.
            if (member) out.code = INTEGER;
            break;
        case UNSIGNED_BYTE:
            out.value.IPDRLong_ = readXDRInt(stream);
            out.code = INTEGER;
            break;
        case SHORT:
            out.value.IPDRShort_ = readXDRShort(stream);
            break;
        case UNSIGNED_SHORT:
            out.value.IPDRUShort_ = readXDRUnsignedInt(stream);
            break;
        default:
            return 23;
    }
    // One check after the switch covers the fixed-width types, whose readers return zeros for
    // missing bytes instead of an error. On 54 the contents of `out` must not be used.
    return ipdr::detail::xdrReadFailed(stream) ? 54 : 0;
}

// Reads `count` encodings into a new element list (released again on failure).
int readElements(unsigned int type, bool member, int32_t count, IPDRCommonParameters* context,
                 ArrayElementNode** elements) {
    *elements = nullptr;
    // Supplies the link at which the next node is attached, so elements keep their document order.
    TailSlot<ArrayElementNode> tail(elements);
    for (int32_t k = 0; k < count; ++k) {
        ReadValue value;
        int rc = readTypedValue(type, member, context, value);
        if (rc == 0) rc = appendListArrayElement(tail.get(), value.argument(), value.code);
        if (rc != 0) {
            // Clearing the pointer after release lets the caller run its own cleanup on the same
            // variable without freeing the list twice, as readFNFDataHelper does.
            freeListArrayElement(*elements);
            *elements = nullptr;
            return rc;
        }
    }
    return 0;
}

// Reads an element count checked against the input; 0 or the failure code.
int readCount(FILE* stream, int32_t* count) {
    *count = readXDRInt(stream);
    // The count comes from the document, so it is validated before it controls a loop or is
    // stored.
    return ipdr::detail::checkReadCount(stream, *count);
}

// Reads one structure instance of type `typeName`, appending its basic members (nested
// structures' members in their place) to the member list.
int readInstance(IPDRCommonParameters* context, const Definitions& definitions,
                 const std::string& typeName, TailSlot<StructureMemberNode>& members, int depth,
                 int* errorCode) {
    // Follows the same traversal as writeInstance: same skipping of undefined names, same flat
    // order for nested members, same meaning of size "0". The two must change together. On failure
    // the members read so far stay in the list, and the caller has to release them.
    if (depth > ipdr::detail::kMaxXdrNesting) return ipdr::detail::failWith(errorCode, 34);
    AttributeDescriptor* definition = definitions.find(ipdr::detail::localName(typeName));
    if (definition == nullptr) return ipdr::detail::failWith(errorCode, 34);
    ListString* size = definition->memberSizeList;
    for (ListString* name = definition->memberNameList; name != nullptr; name = name->next) {
        std::string sizeText = size != nullptr ? size->text : "0";
        if (size != nullptr) size = size->next;
        AttributeDescriptor* member = definitions.find(name->text);
        if (member == nullptr) continue;
        std::string memberType = ipdr::detail::localName(member->schemaType);
        int kind = checkForBasicType(memberType.c_str());
        if (kind == 0) {
            int rc = readInstance(context, definitions, memberType, members, depth + 1, errorCode);
            if (rc != 0) return rc;
            continue;
        }
        unsigned int type = convAttributeTypeToTypeCode(member->attributeType.c_str());
        if (!isIpdrType(type)) return ipdr::detail::failWith(errorCode, 23);
        // A member of size "0" has no count in the stream and is read as a list of one element, so
        // single values and arrays are stored in the same shape.
        int32_t count = 1;
        if (sizeText != "0") {
            int rc = readCount(context->StreamHandle, &count);
            if (rc != 0) return ipdr::detail::failWith(errorCode, rc);
        }
        ArrayElementNode* elements = nullptr;
        int rc = readElements(type, true, count, context, &elements);
        if (rc != 0) return ipdr::detail::failWith(errorCode, rc);
        // A node is added even for an array of count 0, with a null element list. It holds the
        // member's place; without it, writeInstance would take the next member's node for this
        // one.
        int32_t code =
            (type == BYTE || type == UNSIGNED_BYTE) ? INTEGER : static_cast<int32_t>(type);
        *members.get() = new StructureMemberNode{code, count, elements, nullptr};
    }
    return 0;
}

// Reads a structure value (one instance, or a count and that many) into a holder list.
int readStructureValue(IPDRCommonParameters* context, const Definitions& definitions,
                       AttributeDescriptor* attribute, const std::string& typeName,
                       StructureArrayNode** holders, int* errorCode) {
    *holders = nullptr;
    int32_t count = 1;
    // A nonzero noOfElements only marks the attribute as an array; the number of instances comes
    // from the document.
    if (attribute->noOfElements != 0) {
        int rc = readCount(context->StreamHandle, &count);
        if (rc != 0) return ipdr::detail::failWith(errorCode, rc);
        attribute->noOfElements = count;
    }
    TailSlot<StructureArrayNode> tail(holders);
    for (int32_t k = 0; k < count; ++k) {
        StructureMemberNode* members = nullptr;
        TailSlot<StructureMemberNode> memberTail(&members);
        int rc = readInstance(context, definitions, typeName, memberTail, 1, errorCode);
        // readInstance leaves its partial member list behind, and that list is not yet attached to
        // a holder. It is therefore released separately from the holders completed in earlier
        // rounds.
        if (rc != 0) {
            freeListStructureMember(members);
            freeListStructureArray(*holders);
            *holders = nullptr;
            return rc;
        }
        // Each holder carries one instance, and the first also carries the total: three instances
        // give holders with counts 3, 0, 0. structureInstances relies on this. With count 0 no
        // holder is made, which it reads back as zero instances.
        auto* instance = new StructureNode{STRUCTURE, members, nullptr};
        *tail.get() = new StructureArrayNode{k == 0 ? count : 0, instance, nullptr};
    }
    return 0;
}

}  // namespace

// Length up to the first zero byte, matching readTypedValue, which cuts byte arrays at the same
// point. Null gives 0.
int32_t getByteArrayLength(const char* bytes) {
    return bytes == nullptr ? 0 : static_cast<int32_t>(std::strlen(bytes));
}

int writeFNFDataHelper(IPDRCommonParameters* context, FNFData* record, int* errorCode) {
    if (context == nullptr || record == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    // Attribute and value lists must pair up before anything is written.
    ListAttributeDescriptor* attribute = record->attributeList_;
    // The lists are walked in step, and both must end together; otherwise the result is 24. The
    // loop below steps through `value` without null checks because of this.
    IPDRDataNode* value = record->dataList_;
    for (; attribute != nullptr && value != nullptr; attribute = attribute->next) {
        value = value->next;
    }
    if (attribute != nullptr || value != nullptr) return ipdr::detail::failWith(errorCode, 24);

    FILE* stream = context->StreamHandle;
    // The marker -1 goes out as FF FF FF FF, and readFNFDataHelper refuses a record without it.
    // With an INTEGER 7 and an INTEGER array {1, 2}, the value part is marker, 7, count 2, 1, 2:
    // five four-byte items, 20 bytes.
    int rc = writeXDRInt(-1, stream);
    if (rc != 0) return ipdr::detail::failWith(errorCode, rc);
    value = record->dataList_;
    for (attribute = record->attributeList_; attribute != nullptr;
         attribute = attribute->next, value = value->next) {
        AttributeDescriptor* d = attribute->pAttributeDescriptor;
        if (d == nullptr) return ipdr::detail::failWith(errorCode, 20);
        const char* schemaType = ipdr::detail::schemaTypeWithoutPrefix(*d);
        if (checkForBasicType(schemaType) == 0) {
            // A type that is not basic is a structure, and its layout comes from the record's
            // definition list. The callee has already set the error code on failure, so only the
            // status is passed on.
            rc = writeStructureValue(context, record, d, schemaType, value, errorCode);
            if (rc != 0) return 2;
            continue;
        }
        unsigned int type = convAttributeTypeToTypeCode(d->attributeType.c_str());
        if (!isIpdrType(type)) return ipdr::detail::failWith(errorCode, 23);
        // The attribute, not the value, decides between a bare value and a counted array, since a
        // reader has only the descriptor to go by.
        if (d->noOfElements == 0) {
            rc = writeTypedValue(type, value->typeCode_, value->value_, stream, context->version);
        } else {
            rc = writeElements(type, value->noOfElements_, value->arrayElements_, stream,
                               context->version);
        }
        if (rc != 0) return ipdr::detail::failWith(errorCode, rc);
    }
    return 0;
}

// Writes a single structure instance without a marker or count. A null `instance` is accepted and
// produces zeros and empty arrays for the members of the type.
int writeStructureHelper(FNFData* record, const char* typeName, StructureMemberNode* instance,
                         IPDRCommonParameters* context, int* errorCode) {
    if (record == nullptr || context == nullptr || typeName == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    StructureMemberNode* cursor = instance;
    return writeInstance(context, record, typeName, &cursor, 1, errorCode);
}

int readFNFDataHelper(IPDRCommonParameters* context, FNFData* record, int32_t descriptorID,
                      ListAttributeDescriptor* structureList, int* errorCode) {
    if (context == nullptr || record == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    FILE* stream = context->StreamHandle;
    int32_t marker = readXDRInt(stream);
    if (ipdr::detail::xdrReadFailed(stream)) return ipdr::detail::failWith(errorCode, 54);
    // Checked before the descriptor lookup, so a stream that is out of step is refused with 40
    // instead of having its bytes decoded as values.
    if (marker != -1) return ipdr::detail::failWith(errorCode, 40);

    // Owns the descriptor for this call, so the early returns below release it. The loop changes
    // its attributes in place, both the schema type prefix and the element counts.
    std::unique_ptr<RecordDescriptor, int (*)(RecordDescriptor*)> descriptor(newRecordDescriptor(),
                                                                             freeRecordDescriptor);
    if (!descriptor) return ipdr::detail::failWith(errorCode, 61);
    int rc = getDescriptor(context, descriptorID, descriptor.get(), errorCode);
    if (ipdr::detail::settle(context, rc, errorCode, "getDescriptor", UNREADABLE) != 0) return 2;

    // The learned definitions are consulted in place rather than copied per record.
    Definitions definitions{descriptor->definitionList_, structureList};
    // Values are attached to the record as they are decoded. After a failure in a later attribute
    // the earlier ones remain in dataList_ and belong to the record.
    TailSlot<IPDRDataNode> tail(&record->dataList_);
    for (ListAttributeDescriptor* node = descriptor->attributeList_; node != nullptr;
         node = node->next) {
        AttributeDescriptor* d = node->pAttributeDescriptor;
        if (d == nullptr) continue;
        ipdr::detail::dropSchemaTypePrefix(d);
        if (checkForBasicType(d->schemaType.c_str()) == 0) {
            StructureArrayNode* holders = nullptr;
            rc = readStructureValue(context, definitions, d, d->schemaType, &holders, errorCode);
            if (rc != 0) return 2;
            rc = appendListIPDRDataStructure(tail.get(), holders, STRUCTURE);
            if (rc != 0) {
                // If the append fails, the holders belong to no record and must be released here.
                // After a successful append they are reached through the record and must not be
                // freed here.
                freeListStructureArray(holders);
                return ipdr::detail::failWith(errorCode, rc);
            }
            continue;
        }
        unsigned int type = convAttributeTypeToTypeCode(d->attributeType.c_str());
        if (!isIpdrType(type)) return ipdr::detail::failWith(errorCode, 23);
        if (d->noOfElements != 0) {
            int32_t count = 0;
            rc = readCount(stream, &count);
            if (rc != 0) return ipdr::detail::failWith(errorCode, rc);
            d->noOfElements = count;
            ArrayElementNode* elements = nullptr;
            rc = readElements(type, false, count, context, &elements);
            // `count` is passed with the list because a data node keeps both, and writeElements
            // later needs them to agree. After a read failure `elements` is null; after a failed
            // append it still holds the full list, which the cleanup below releases.
            if (rc == 0) rc = appendListIPDRDataArray(tail.get(), elements, count, ARRAY);
            if (rc != 0) {
                freeListArrayElement(elements);
                return ipdr::detail::failWith(errorCode, rc);
            }
            continue;
        }
        ReadValue value;
        rc = readTypedValue(type, false, context, value);
        // The code comes from the ReadValue, not from `type`, because readTypedValue may have
        // changed it, as it does from UNSIGNED_BYTE to INTEGER.
        if (rc == 0) rc = appendListIPDRData(tail.get(), value.argument(), value.code);
        if (rc != 0) return ipdr::detail::failWith(errorCode, rc);
    }
    return 0;
}

// Reads one instance using just the definitions in the given descriptor, with no additional list.
// On failure `members` keeps what was read so far, and the caller must release it.
int readStructureHelper(const char* typeName, IPDRCommonParameters* context,
                        RecordDescriptor* descriptor, StructureMemberNode** members,
                        int* errorCode) {
    if (context == nullptr || descriptor == nullptr || typeName == nullptr || members == nullptr ||
        errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    Definitions definitions{descriptor->definitionList_, nullptr};
    TailSlot<StructureMemberNode> tail(members);
    return readInstance(context, definitions, typeName, tail, 1, errorCode);
}
