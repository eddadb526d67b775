// XDR record descriptors: attribute descriptors of scalars, arrays, structures and arrays of
// structures (nested to a bounded depth), written and read back.
#include <cstdlib>
#include <memory>
#include <string>

#include "ipdr/xdr.h"
#include "ipdr/xml_writer.h"
#include "xdr_detail.h"

using ipdr::detail::failWith;
using ipdr::detail::TailSlot;

namespace {

// The structure bit and the array flag are separate bits: 0x80000000 | 0x40000000 gives
// 0xC0000000. Clearing kArrayFlag from a structure array code therefore leaves kStructureCode,
// which is how the readers below recognise both forms with one comparison.
constexpr uint32_t kStructureCode = 0x80000000u;
constexpr uint32_t kStructureArrayCode = 0xC0000000u;
constexpr uint32_t kArrayFlag = 0x40000000u;

using DescriptorTail = TailSlot<ListAttributeDescriptor>;

// An empty (null) list counts as 0, so a structure type without members is announced with a member
// count of 0.
int countStrings(const ListString* list) {
    int n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
}

// Type codes with the top bit set do not fit a positive int32_t; the cast keeps the 32 bits as
// they are, so kStructureCode goes out as the bit pattern 0x80000000.
int writeInt(FILE* stream, uint32_t value) {
    return writeXDRInt(static_cast<int32_t>(value), stream);
}

// Writes the name, the structure code, the member count, for an array the element count, and then
// the members in the order of the type's name list, calling itself for members that are
// structures. `definitionList` must hold both the structure types and the descriptors of their
// members. Bytes already written stay in the stream when a later member fails.
int writeComposite(IPDRCommonParameters* context, AttributeDescriptor* attribute,
                   ListAttributeDescriptor* definitionList, int depth, int* errorCode) {
    // A type that contains itself, directly or through a member, would recurse without end; the
    // bound turns that into failure 60. The outermost structure has depth 0, so depths up to and
    // including kMaxXdrNesting pass.
    if (depth > ipdr::detail::kMaxXdrNesting) return failWith(errorCode, 60);
    FILE* stream = context->StreamHandle;
    // Only the first definition of the type counts: a second one (a type learned twice)
    // would add members that the member count does not announce.
    AttributeDescriptor* type = ipdr::detail::findDefinition(definitionList, attribute->schemaType);
    // The type is looked up before the first byte of this structure is written, because its member
    // count has to precede the members.
    if (type == nullptr) return failWith(errorCode, 60);
    int memberCount = countStrings(type->memberNameList);
    int rc = ipdr::detail::writeCountedText(stream, context->version, attribute->attributeName);
    if (rc == 0 && attribute->noOfElements != 0) {
        // The member count comes before the element count, the order in which readComposite takes
        // them. A structure with 2 members and 5 elements goes out as 0xC0000000, 2, 5.
        rc = writeInt(stream, kStructureArrayCode);
        if (rc == 0) rc = writeXDRInt(memberCount, stream);
        if (rc == 0) rc = writeXDRInt(attribute->noOfElements, stream);
    } else if (rc == 0) {
        rc = writeInt(stream, kStructureCode);
        if (rc == 0) rc = writeXDRInt(memberCount, stream);
    }
    if (rc != 0) return failWith(errorCode, rc);
    // The size list runs in step with the name list, so the nth size belongs to the nth name. A
    // size list that is missing or shorter than the names gives the remaining members "0", meaning
    // no array.
    ListString* size = type->memberSizeList;
    for (ListString* name = type->memberNameList; name != nullptr; name = name->next) {
        std::string sizeText = size != nullptr ? size->text : "0";
        if (size != nullptr) size = size->next;
        AttributeDescriptor* member = ipdr::detail::findDefinition(definitionList, name->text);
        // A member without a descriptor would leave the announced member count unmet.
        if (member == nullptr) return failWith(errorCode, 60);
        // This changes the stored descriptor, not a copy: a schema type "x:flowType" stays
        // "flowType" afterwards. It has to come before the basic type test and before the nested
        // call, which looks the type up by this text.
        ipdr::detail::dropSchemaTypePrefix(member);
        // A result of 0 marks a schema type that is not basic, and the member is then written as a
        // structure. Whether it is an array is decided in the nested call by the member's own
        // noOfElements; sizeText plays no part.
        if (checkForBasicType(member->schemaType.c_str()) == 0) {
            rc = writeComposite(context, member, definitionList, depth + 1, errorCode);
            // The nested call has already set the error code, so its result is passed on as it is;
            // failWith here would replace that code with the 2 of the result.
            if (rc != 0) return rc;
            continue;
        }
        // Member codes are written in full whatever the version, unlike plain record attributes,
        // which writeAttributeDescriptorHelper shortens for versions other than "3.5".
        // readComposite accordingly takes member codes without restoring any bits.
        uint32_t code = convAttributeTypeToTypeCode(member->attributeType.c_str());
        rc = ipdr::detail::writeCountedText(stream, context->version, member->attributeName);
        // The size text decides the form: "0" writes the bare code, while "3" writes the code with
        // kArrayFlag set, followed by the int 3.
        if (rc == 0 && sizeText != "0") {
            rc = writeInt(stream, code | kArrayFlag);
            if (rc == 0) rc = writeXDRInt(std::atoi(sizeText.c_str()), stream);
        } else if (rc == 0) {
            rc = writeInt(stream, code);
        }
        if (rc != 0) return failWith(errorCode, rc);
    }
    return 0;
}

// Appends one descriptor through the tail's last link. `type` is handed over twice, the same
// pairing readAttribute makes when it sets derivedType from attributeType. The member lists stay
// with the caller, which frees them after the append.
int appendDescriptor(DescriptorTail& tail, const std::string& name, const std::string& type,
                     const char* attributeClass, const std::string& schemaType,
                     ListString* memberNames, ListString* memberClasses, ListString* memberSizes,
                     int32_t noOfElements) {
    return appendListAttributeDescriptor(tail.get(), name.c_str(), type.c_str(), attributeClass,
                                         type.c_str(), schemaType.c_str(), memberNames,
                                         memberClasses, memberSizes, noOfElements);
}

// Frees the three member lists of a structure being read.
struct MemberLists {
    // The three lists are parallel: readComposite adds one entry to each of them per member. An
    // instance must not be copied, since both copies would free the same lists.
    ListString* names = nullptr;
    ListString* classes = nullptr;
    ListString* sizes = nullptr;
    // The destructor also runs on the early returns of readComposite, so the members gathered
    // before a failed read are released as well.
    ~MemberLists() {
        freeListString(&names);
        freeListString(&classes);
        freeListString(&sizes);
    }
};

std::string typeName(uint32_t code) {
    std::string name;
    convTypeCodeToAttributeType(code, &name);
    return name;
}

// Reads a structure descriptor from its member count on; the structure's own descriptor goes
// to `attributes` (a record attribute) or `definitions` (a nested member).
int readComposite(const std::string& structureName, bool isArray, DescriptorTail& attributes,
                  DescriptorTail& definitions, IPDRCommonParameters* context, int depth,
                  int* errorCode) {
    // The nesting depth comes from the document, so the bound is what keeps this recursion finite.
    // It accepts the same depths as writeComposite but reports 34 instead of 60.
    if (depth > ipdr::detail::kMaxXdrNesting) return failWith(errorCode, 34);
    FILE* stream = context->StreamHandle;
    int32_t memberCount = readXDRInt(stream);
    // The count is checked before it drives the loop: a negative or oversized value from a damaged
    // document must not start a long run of reads and appends.
    int rc = ipdr::detail::checkReadCount(stream, memberCount);
    if (rc != 0) return failWith(errorCode, rc);
    int32_t arraySize = 0;
    if (isArray) {
        arraySize = readXDRInt(stream);
        if (ipdr::detail::xdrReadFailed(stream)) return failWith(errorCode, 54);
    }
    // The stream carries no name for the structure's type, so one is derived: a structure "flow"
    // gets the schema type "flowType", and the definition appended at the end bears that name.
    // writeComposite follows the same link when the descriptors are written again.
    std::string structureType = structureName + "Type";
    // The structure's own descriptor is appended before its members are read. At depth 0 it is a
    // record attribute; deeper down it goes to the definitions, where writeComposite looks up
    // members by name.
    rc = appendDescriptor(depth == 0 ? attributes : definitions, structureName, "UTF8_ARRAY",
                          "OPTIONAL", structureType, nullptr, nullptr, nullptr, arraySize);
    if (rc != 0) return failWith(errorCode, rc);

    // The lists belong to this level of the recursion; a nested structure gathers its members in
    // lists of its own.
    MemberLists members;
    for (int32_t k = 0; k < memberCount; ++k) {
        std::string name;
        rc = ipdr::detail::readCountedText(stream, context->version, name);
        if (rc != 0) return failWith(errorCode, rc);
        uint32_t code = readXDRUnsignedInt(stream);
        if (ipdr::detail::xdrReadFailed(stream)) return failWith(errorCode, 54);
        // The flag is noted and then cleared, so that 0xC0000000 becomes kStructureCode with
        // memberIsArray true, and an array of scalars is left with its plain scalar code.
        bool memberIsArray = (code & kArrayFlag) != 0;
        code &= ~kArrayFlag;
        std::string sizeText = "0";
        if (code == kStructureCode) {
            // The name and code are already consumed, so the nested call starts at the member
            // count, as it expects. It also reads the array size and stores it in the nested
            // descriptor, which is why sizeText remains "0" for structures.
            rc = readComposite(name, memberIsArray, attributes, definitions, context, depth + 1,
                               errorCode);
            if (rc != 0) return rc;
        } else {
            int32_t size = 0;
            if (memberIsArray) {
                size = readXDRInt(stream);
                if (ipdr::detail::xdrReadFailed(stream)) return failWith(errorCode, 54);
            }
            std::string type = typeName(code);
            // The descriptor gets 0 elements even for an array member. The size is kept in the
            // size list of the enclosing type, from which writeComposite takes it.
            rc = appendDescriptor(definitions, name, type, "OPTIONAL", "string", nullptr, nullptr,
                                  nullptr, 0);
            if (rc != 0) return failWith(errorCode, rc);
            sizeText = std::to_string(size);
        }
        // All three lists grow together, with "0" entered for members that are no arrays; skipping
        // an entry would shift the sizes onto the wrong names.
        if (appendListString(&members.names, name.c_str()) != 0 ||
            appendListString(&members.classes, "MANDATORY") != 0 ||
            appendListString(&members.sizes, sizeText.c_str()) != 0) {
            return failWith(errorCode, 61);
        }
    }
    // The type definition can be appended only now that its lists are complete, so nested types
    // precede the type that contains them. A structure with no members still gets its definition,
    // with empty lists.
    rc = appendDescriptor(definitions, structureType, "UTF8_ARRAY", "OPTIONAL", "STRUCTURE",
                          members.names, members.classes, members.sizes, 0);
    return rc != 0 ? failWith(errorCode, rc) : 0;
}

// Leaves its result in one of two places. A scalar or an array of scalars fills `attribute` and
// touches neither list; a structure puts its descriptors in the lists and leaves just the name in
// `attribute`. `typeCode`, stored without the array flag, tells the caller which case applies.
int readAttribute(IPDRCommonParameters* context, AttributeDescriptor* attribute,
                  DescriptorTail& attributes, DescriptorTail& definitions, int32_t* typeCode,
                  int* errorCode) {
    FILE* stream = context->StreamHandle;
    int rc = ipdr::detail::readCountedText(stream, context->version, attribute->attributeName);
    if (rc != 0) return failWith(errorCode, rc);
    uint32_t code = readXDRUnsignedInt(stream);
    if (ipdr::detail::xdrReadFailed(stream)) return failWith(errorCode, 54);
    bool isArray = (code & kArrayFlag) != 0;
    // The flag must go before the range test below: 0x40000001 is not below 0x20, but once cleared
    // it is 0x01, which a "3.1" document then turns into 0x21. Codes of 0x20 and above pass
    // unchanged.
    code &= ~kArrayFlag;
    // A "3.1" document carries the scalar codes' low four bits only.
    if (context->version != "3.5" && code < 0x20) code += 0x20;
    *typeCode = static_cast<int32_t>(code);
    if (code == kStructureCode) {
        return readComposite(attribute->attributeName, isArray, attributes, definitions, context, 0,
                             errorCode);
    }
    if (isArray) {
        // For an array of scalars the element count follows the code directly, whereas a structure
        // array has its member count in between.
        attribute->noOfElements = readXDRInt(stream);
        if (ipdr::detail::xdrReadFailed(stream)) return failWith(errorCode, 54);
    }
    attribute->attributeType = typeName(code);
    attribute->attributeClass = "<null>";
    attribute->derivedType = attribute->attributeType;
    attribute->schemaType = "string";
    return 0;
}

// Moves every node of `from` to the end of the list behind `to`.
void splice(ListAttributeDescriptor*& from, DescriptorTail& to) {
    *to.get() = from;
    // The nodes now belong to the target list; clearing the source keeps them from being freed
    // through it as well. An empty source leaves the target unchanged.
    from = nullptr;
}

}  // namespace

int writeRecordDescriptorHelper(IPDRCommonParameters* context, RecordDescriptor* descriptor,
                                int* errorCode) {
    // The error code can be stored only when its pointer is usable; with a null `errorCode` the
    // result 2 is the sole sign of failure.
    if (context == nullptr || descriptor == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    FILE* stream = context->StreamHandle;
    int count = 0;
    // The number of attributes precedes them in the stream, so the list is walked once to count
    // and a second time to write.
    for (ListAttributeDescriptor* n = descriptor->attributeList_; n != nullptr; n = n->next) {
        ++count;
    }
    int rc = writeXDRInt(descriptor->descriptorID_, stream);
    if (rc == 0)
        rc = ipdr::detail::writeCountedText(stream, context->version, descriptor->typeName_);
    if (rc == 0) rc = writeXDRInt(count, stream);
    if (rc != 0) return failWith(errorCode, rc);
    for (ListAttributeDescriptor* n = descriptor->attributeList_; n != nullptr; n = n->next) {
        // The count has already been written, so an entry without a descriptor cannot be skipped:
        // the reader would take the following bytes for the announced attribute.
        if (n->pAttributeDescriptor == nullptr) return failWith(errorCode, 20);
        rc = writeAttributeDescriptorHelper(context, n->pAttributeDescriptor,
                                            descriptor->definitionList_, errorCode);
        // A warning is recorded and the loop goes on with the next attribute; a failure marks the
        // document UNWRITEABLE and is recorded here, under the name of the called step.
        if (ipdr::detail::settle(context, rc, errorCode, "writeAttributeDescriptorHelper",
                                 UNWRITEABLE) != 0) {
            return 2;
        }
    }
    return 0;
}

int writeAttributeDescriptorHelper(IPDRCommonParameters* context, AttributeDescriptor* attribute,
                                   ListAttributeDescriptor* definitionList, int* errorCode) {
    if (context == nullptr || attribute == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    ipdr::detail::dropSchemaTypePrefix(attribute);
    // Here too 0 means that the schema type is not basic, which sends the attribute to
    // writeComposite at depth 0.
    if (checkForBasicType(attribute->schemaType.c_str()) == 0) {
        return writeComposite(context, attribute, definitionList, 0, errorCode);
    }
    FILE* stream = context->StreamHandle;
    uint32_t code = convAttributeTypeToTypeCode(attribute->attributeType.c_str());
    int rc = ipdr::detail::writeCountedText(stream, context->version, attribute->attributeName);
    if (rc == 0 && attribute->noOfElements != 0) {
        // An array code is written in full in both versions. The reader adds 0x20 just to codes
        // below 0x20, so a full code comes back unchanged.
        rc = writeInt(stream, code | kArrayFlag);
        if (rc == 0) rc = writeXDRInt(attribute->noOfElements, stream);
    } else if (rc == 0) {
        // Outside "3.5" the code of a single value is cut to its low four bits: 0x21 goes out as
        // 0x01, and readAttribute adds the 0x20 again.
        rc = writeInt(stream, context->version == "3.5" ? code : (code & 0xFu));
    }
    return rc != 0 ? failWith(errorCode, rc) : 0;
}

int writeCompositeDescriptor(IPDRCommonParameters* context, AttributeDescriptor* attribute,
                             ListAttributeDescriptor* definitionList, int* errorCode) {
    if (context == nullptr || attribute == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    // Neither the prefix is dropped nor the basic type tested on this path, so the attribute's
    // schema type must already name a definition in the list; if none is found the result is
    // failure 60.
    return writeComposite(context, attribute, definitionList, 0, errorCode);
}

int readRecordDescriptorHelper(IPDRCommonParameters* context, RecordDescriptor* descriptor,
                               int* errorCode) {
    if (context == nullptr || descriptor == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    FILE* stream = context->StreamHandle;
    descriptor->descriptorID_ = readXDRInt(stream);
    int rc = ipdr::detail::readCountedText(stream, context->version, descriptor->typeName_);
    if (rc != 0) return failWith(errorCode, rc);
    int32_t count = readXDRInt(stream);
    rc = ipdr::detail::checkReadCount(stream, count);
    if (rc != 0) return failWith(errorCode, rc);

    // The tails start behind whatever the descriptor's lists already hold, so entries read here
    // are added to earlier ones and do not replace them.
    DescriptorTail attributeTail(&descriptor->attributeList_);
    DescriptorTail definitionTail(&descriptor->definitionList_);
    for (int32_t k = 0; k < count; ++k) {
        // Each attribute gets a fresh descriptor, so no field of the previous one carries over,
        // and the deleter releases it on every way out of the loop body.
        std::unique_ptr<AttributeDescriptor, int (*)(AttributeDescriptor*)> attribute(
            newAttributeDescriptor(), freeAttributeDescriptor);
        if (!attribute) return failWith(errorCode, 61);
        // A structure is gathered in lists of its own first. When its read fails halfway, these
        // are freed and the record descriptor keeps just the attributes that were read completely.
        ListAttributeDescriptor* attributes = nullptr;
        ListAttributeDescriptor* definitions = nullptr;
        int32_t code = 0;
        rc = readAttributeDescriptorHelper(context, attribute.get(), &attributes, &definitions,
                                           &code, errorCode);
        if (rc == 2) {
            freeListAttributeDescriptor(&attributes);
            freeListAttributeDescriptor(&definitions);
            context->DocState = UNREADABLE;
            exceptionHandler(context, errorCode, "readAttributeDescriptorHelper");
            return 2;
        }
        if (rc == 1) errorHandler(context, errorCode, "readAttributeDescriptorHelper");
        // For a structure, `attribute` holds little more than the name; the usable descriptors are
        // in the two lists, which are moved over whole.
        if ((static_cast<uint32_t>(code) & ~kArrayFlag) == kStructureCode) {
            splice(attributes, attributeTail);
            splice(definitions, definitionTail);
            continue;
        }
        const AttributeDescriptor& a = *attribute;
        // A plain attribute enters both lists, as a separate descriptor in each. A record with a
        // scalar "a" and a structure "s" of one scalar member "m" ends with the attributes a, s
        // and the definitions a, m, sType.
        for (DescriptorTail* tail : {&attributeTail, &definitionTail}) {
            rc = appendDescriptor(*tail, a.attributeName, a.attributeType, a.attributeClass.c_str(),
                                  a.schemaType, nullptr, nullptr, nullptr, a.noOfElements);
            if (rc != 0) return failWith(errorCode, rc);
        }
    }
    return 0;
}

int readAttributeDescriptorHelper(IPDRCommonParameters* context, AttributeDescriptor* attribute,
                                  ListAttributeDescriptor** attributes,
                                  ListAttributeDescriptor** definitions, int32_t* typeCode,
                                  int* errorCode) {
    if (context == nullptr || attribute == nullptr || attributes == nullptr ||
        definitions == nullptr || typeCode == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    // The tails append to the caller's lists directly. After a failure these may hold the part
    // read so far, which the caller has to free, as readRecordDescriptorHelper does.
    DescriptorTail attributeTail(attributes);
    DescriptorTail definitionTail(definitions);
    return readAttribute(context, attribute, attributeTail, definitionTail, typeCode, errorCode);
}

int readCompositeDescriptor(const char* structureName, int isArray,
                            ListAttributeDescriptor** attributes,
                            ListAttributeDescriptor** definitions, IPDRCommonParameters* context,
                            int* errorCode) {
    if (structureName == nullptr || attributes == nullptr || definitions == nullptr ||
        context == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    DescriptorTail attributeTail(attributes);
    DescriptorTail definitionTail(definitions);
    // The stream must stand at the member count, just behind the type code, and `isArray` must
    // tell whether that code carried the array flag; otherwise the element count would be taken
    // for the start of the first member.
    return readComposite(structureName, isArray != 0, attributeTail, definitionTail, context, 0,
                         errorCode);
}
