// XML record writer: one IPDR element with its values, structures written member by member.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ipdr/context.h"
#include "ipdr/conversions.h"
#include "ipdr/xml_writer.h"
#include "xml_write_support.h"

using ipdr::detail::XmlValueOutcome;
using ipdr::detail::XmlValueRole;

namespace {

// Structure types may name one another; a cycle in the definitions must not recurse forever.
constexpr int kMaxStructureDepth = 16;
// "Invalid Schema": the structure definitions nest deeper than any real service type.
constexpr int kStructureTooDeepCode = 60;

// Renders one record as an IPDR element, or one structure's members alone, and hands the text to
// the stream in a single write. The record helper adds the opening tag, creation time and sequence
// number, then walks descriptors and values in step, while RecordWriter collects the text and
// descends into structures. flushRecord comes last on success and on failure, so text gathered
// before an error still reaches the stream. The walk changes the record: schema type prefixes are
// cut off and element counts are updated in its descriptors.
AttributeDescriptor* findDefinition(const FNFData& record, const std::string& name) {
    for (ListAttributeDescriptor* node = record.definitionList_; node != nullptr;
         node = node->next) {
        if (node->pAttributeDescriptor != nullptr &&
            node->pAttributeDescriptor->attributeName == name) {
            return node->pAttributeDescriptor;
        }
    }
    return nullptr;
}

void cutSchemaTypePrefix(AttributeDescriptor& descriptor) {
    // The descriptor in the record itself is changed: "xs:int" becomes "int" and stays so for
    // later users. Repeating the call on a name with a single colon changes nothing more.
    descriptor.schemaType = ipdr::detail::afterFirstColon(descriptor.schemaType);
}

// Gathers the text of one record; handed to the stream whole, or up to a failure.
class RecordWriter {
  public:
    // The three pointers are borrowed and used without null tests; both entry functions check them
    // before they build a writer.
    RecordWriter(IPDRCommonParameters* ctx, FNFData* record, int* errorCode)
        : ctx_(ctx), record_(record), errorCode_(errorCode) {}

    std::string& text() { return out_; }

    // Writes the members of one structure instance of type `typeName`, taking member values
    // from `cursor`, which is left after the last value used.
    int writeMembers(const std::string& typeName, StructureMemberNode*& cursor, int depth) {
        // The outermost call has depth 0, so depths 0 to 16 are written and a seventeenth nested
        // step is refused with 60. A type that contains itself ends here instead of exhausting the
        // stack.
        if (depth > kMaxStructureDepth) {
            *errorCode_ = kStructureTooDeepCode;
            return 2;
        }
        const AttributeDescriptor* type =
            findDefinition(*record_, ipdr::detail::afterFirstColon(typeName));
        // A type without a definition writes nothing and counts as success, and the cursor stays
        // where it was.
        if (type == nullptr) return 0;
        const ListString* size = type->memberSizeList;
        for (const ListString* member = type->memberNameList; member != nullptr;
             member = member->next) {
            // Names and sizes are two parallel lists. The size moves on before the member can be
            // skipped, so later members keep their own sizes; when the size list is shorter, the
            // remaining members get a null size.
            const char* sizeText = size != nullptr ? size->text.c_str() : nullptr;
            if (size != nullptr) size = size->next;
            AttributeDescriptor* descriptor = findDefinition(*record_, member->text);
            if (descriptor == nullptr) {
                // A member without a definition still uses up one value node; otherwise each later
                // member would be written with its predecessor's value.
                if (cursor != nullptr) cursor = cursor->next;
                continue;
            }
            if (!ipdr::detail::xmlElementNameAllowed(ctx_, descriptor->attributeName, errorCode_)) {
                return 2;
            }
            cutSchemaTypePrefix(*descriptor);
            if (checkForBasicType(descriptor->schemaType.c_str()) == 1) {
                if (writeBasicMember(*descriptor, sizeText, cursor) != 0) return 2;
                // A basic member takes one node however many elements that node holds, because the
                // elements hang below the node.
                if (cursor != nullptr) cursor = cursor->next;
            } else {
                out_ += "<" + descriptor->attributeName + ">\n";
                // The cursor is shared by reference and a nested structure has no node of its own.
                // With members a, s holding x and y, and b, the nodes are used in the order a, x,
                // y, b.
                if (writeMembers(descriptor->schemaType, cursor, depth + 1) != 0) return 2;
                out_ += "</" + descriptor->attributeName + ">\n";
            }
        }
        return 0;
    }

    int writeAttribute(AttributeDescriptor& descriptor, IPDRDataNode& value) {
        // The name is checked before text is added, so a refused attribute leaves no half-open
        // element in the buffer.
        if (!ipdr::detail::xmlElementNameAllowed(ctx_, descriptor.attributeName, errorCode_)) {
            return 2;
        }
        if (!descriptor.schemaType.empty()) cutSchemaTypePrefix(descriptor);
        if (checkForBasicType(descriptor.schemaType.c_str()) == 0) {
            return writeStructureAttribute(descriptor, value);
        }
        return writeBasicAttribute(descriptor, value);
    }

  private:
    int writeBasicMember(const AttributeDescriptor& descriptor, const char* sizeText,
                         const StructureMemberNode* member) {
        if (!ipdr::detail::namesIpdrType(descriptor)) {
            *errorCode_ = 23;
            return 2;
        }
        // A missing value writes nothing and is no error. The type check stands before it, so an
        // unknown type fails with 23 even when there is no value.
        if (member == nullptr) return 0;
        int count = 0;
        if (sizeText != nullptr) {
            // A size of "-1" means the node's own count decides. For other texts atoi gives 0 when
            // they hold no number, which is treated below like a missing size.
            count = std::strcmp(sizeText, "-1") == 0 ? member->noOfElements_ : std::atoi(sizeText);
        }
        const bool utf8 = convAttributeTypeToTypeCode(descriptor.attributeType.c_str()) ==
                          static_cast<unsigned>(UTF8_ARRAY);
        // A member holds as many values as its elements; a size above that writes what is there.
        int lines = count >= 1 ? count : 1;
        // Both limits apply: size 3 with two elements writes two lines, size 0 with two elements
        // writes one, and a node without elements writes none.
        for (const ArrayElementNode* element = member->arrayElements_;
             element != nullptr && lines > 0; element = element->next, --lines) {
            std::string text;
            if (ipdr::detail::valueText(ctx_, descriptor, element->value_, XmlValueRole::kMember,
                                        &text, errorCode_) != XmlValueOutcome::kText) {
                return 2;
            }
            const std::string line = "<" + descriptor.attributeName + ">" + text + "</" +
                                     descriptor.attributeName + ">\n";
            out_ += line;
            if (utf8) {
                std::printf("[%s:%d] write %s\n", "writeIPDRXMLComplexRecordHelper",
                            count >= 1 ? 3958 : 3972, line.c_str());
            }
        }
        return 0;
    }

    int writeStructureAttribute(AttributeDescriptor& descriptor, IPDRDataNode& value) {
        // structureArray_ is read just for a value marked STRUCTURE. Another kind of value leaves
        // holders null, so the attribute writes nothing and still succeeds.
        StructureArrayNode* holders =
            value.typeCode_ == STRUCTURE ? value.structureArray_ : nullptr;
        const int instances = holders != nullptr ? holders->noOfStructures_ : 0;
        // A count of -1 is replaced by the number of instances stored in the first holder. With
        // three instances it becomes 3, and the next test then allows three elements. A count of 0
        // stays 0 and allows one.
        if (descriptor.noOfElements == -1) descriptor.noOfElements = instances;
        int toWrite = 1;
        if (descriptor.noOfElements > 0) {
            descriptor.noOfElements = instances;
            toWrite = instances;
        }
        for (StructureArrayNode* holder = holders; holder != nullptr && toWrite > 0;
             holder = holder->next, --toWrite) {
            // A holder without a structure still gets its opening and closing tags, with a null
            // cursor that gives basic members no values. The cursor starts anew for each holder,
            // so unused values do not spill into the next instance.
            StructureMemberNode* cursor =
                holder->structures_ != nullptr ? holder->structures_->members_ : nullptr;
            out_ += "<" + descriptor.attributeName + ">\n";
            if (writeMembers(descriptor.schemaType, cursor, 0) != 0) return 2;
            out_ += "</" + descriptor.attributeName + ">\n";
        }
        return 0;
    }

    int writeBasicAttribute(AttributeDescriptor& descriptor, IPDRDataNode& value) {
        if (!ipdr::detail::namesIpdrType(descriptor)) {
            *errorCode_ = 23;
            return 2;
        }
        const std::string& name = descriptor.attributeName;
        // An array becomes a row of sibling elements with the same name and no wrapper around
        // them. An empty array therefore writes nothing.
        if (value.typeCode_ == ARRAY) {
            int elements = 0;
            for (const ArrayElementNode* element = value.arrayElements_; element != nullptr;
                 element = element->next) {
                std::string text;
                if (ipdr::detail::valueText(ctx_, descriptor, element->value_,
                                            XmlValueRole::kAttribute, &text,
                                            errorCode_) != XmlValueOutcome::kText) {
                    return 2;
                }
                out_ += "<" + name + ">" + text + "</" + name + ">\n";
                ++elements;
            }
            // A count of 0 is kept as it is; a nonzero one is overwritten with the number of
            // elements actually written.
            if (descriptor.noOfElements != 0) descriptor.noOfElements = elements;
            return 0;
        }
        if (descriptor.noOfElements != 0) descriptor.noOfElements = value.noOfElements_;
        std::string text;
        if (ipdr::detail::valueText(ctx_, descriptor, value.value_, XmlValueRole::kAttribute, &text,
                                    errorCode_) != XmlValueOutcome::kText) {
            return 2;
        }
        out_ += "<" + name + ">" + text + "</" + name + ">\n";
        if (convAttributeTypeToTypeCode(descriptor.attributeType.c_str()) ==
            static_cast<unsigned>(UTF8_ARRAY)) {
            std::printf("[%s:%d] write <%s>%s<%s>\n", "writeIPDRXMLRecordHelper", 1825,
                        name.c_str(), text.c_str(), name.c_str());
        }
        return 0;
    }

    IPDRCommonParameters* ctx_;
    FNFData* record_;
    int* errorCode_;
    // After a failure this holds the text up to the failing value, possibly with structure
    // elements still open.
    std::string out_;
};

// Hands what the writer gathered to the stream; a refused write fails the record.
int flushRecord(IPDRCommonParameters* ctx, RecordWriter& writer, int result, int* errorCode) {
    // The write is tried even when result is already a failure, so the order of the two conditions
    // matters. A refused write sets code 15 just for a record that was fine until then; an earlier
    // failure keeps its own code.
    if (!ipdr::detail::putXmlText(ctx->StreamHandle, writer.text()) && result == 0) {
        return ipdr::detail::xmlWriteFailure(ctx, errorCode);
    }
    return result;
}

}  // namespace

int writeIPDRXMLRecordHelper(IPDRCommonParameters* ctx, FNFData* record, int* errorCode) {
    if (ctx == nullptr || record == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    RecordWriter writer(ctx, record, errorCode);
    writer.text() = " <IPDR xsi:type=\"" + ipdr::detail::escapeXml(record->typeName_) + "\">\n";

    std::uint64_t now = 0;
    int result = getTime(&now, errorCode);
    if (result == 1) {
        errorHandler(ctx, errorCode, "getTime");
    } else if (result != 0) {
        ctx->DocState = UNWRITEABLE;
        exceptionHandler(ctx, errorCode, "writeIPDRXMLRecordHelper");
        // The opening tag gathered so far is still sent, and the result stays 2 whether or not the
        // stream takes it.
        return flushRecord(ctx, writer, 2, errorCode);
    }
    std::string creationTime;
    result = convLongToTimeNow(static_cast<std::int64_t>(now), &creationTime, 0, errorCode);
    if (result == 1) {
        errorHandler(ctx, errorCode, "convLongToTime");
    } else if (result != 0) {
        ctx->DocState = UNWRITEABLE;
        exceptionHandler(ctx, errorCode, "writeIPDRXMLRecordHelper");
        return flushRecord(ctx, writer, 2, errorCode);
    }
    writer.text() += "<IPDRCreationTime>" + creationTime + "</IPDRCreationTime>\n";
    // The number is read from the context and not advanced here, so a caller that writes several
    // records has to move the count on between them.
    writer.text() += "<seqNum>" + std::to_string(ctx->IPDRCount.ipdrRecordCount) + "</seqNum>\n";

    IPDRDataNode* value = record->dataList_;
    // The walk ends with the shorter of the two lists, and surplus descriptors or values are
    // passed over without an error.
    for (ListAttributeDescriptor* node = record->attributeList_;
         node != nullptr && value != nullptr; node = node->next, value = value->next) {
        // The continue still advances both lists, so the value beside an empty descriptor is
        // dropped and the pairs after it stay aligned.
        if (node->pAttributeDescriptor == nullptr) continue;
        if (writer.writeAttribute(*node->pAttributeDescriptor, *value) != 0) {
            // The record ends without its closing tag. errorCode was set by the failing step.
            return flushRecord(ctx, writer, 2, errorCode);
        }
    }
    writer.text() += "</IPDR>\n";
    return flushRecord(ctx, writer, 0, errorCode);
}

int writeIPDRXMLComplexRecordHelper(FNFData* record, char* structureTypeName,
                                    IPDRCommonParameters* ctx, int* errorCode) {
    if (record == nullptr || ctx == nullptr || structureTypeName == nullptr ||
        errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    if (char* colon = std::strchr(structureTypeName, ':'); colon != nullptr) {
        // The caller's own buffer is changed: "ns:Type" becomes "Type". The ranges overlap, so
        // memmove is needed, and the added 1 moves the terminator along.
        std::memmove(structureTypeName, colon + 1, std::strlen(colon + 1) + 1);
    }
    StructureMemberNode* cursor = nullptr;
    // The first value that holds a structure supplies the members, and just its first instance is
    // used. If none is found the cursor stays null and basic members are written without values.
    for (IPDRDataNode* value = record->dataList_; value != nullptr; value = value->next) {
        if (value->typeCode_ == STRUCTURE && value->structureArray_ != nullptr &&
            value->structureArray_->structures_ != nullptr) {
            cursor = value->structureArray_->structures_->members_;
            break;
        }
    }
    RecordWriter writer(ctx, record, errorCode);
    // The members are written without an element around them, so the caller provides the enclosing
    // tags.
    const int result = writer.writeMembers(structureTypeName, cursor, 0);
    return flushRecord(ctx, writer, result, errorCode);
}
