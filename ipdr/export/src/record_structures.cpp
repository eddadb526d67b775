// Record line parser: structure fields "[m1;m2]" and arrays of structures "([..];[..])".
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "field_text.h"
#include "ipdr/conversions.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/xml_writer.h"
#include "record_build.h"

namespace ipdr::detail {
namespace {

// Structures nest no deeper than this, whatever the schema says (a type may name itself).
constexpr int kMaxStructureDepth = 8;

// The bare form of a definition entry's name: the text after the first "$" that follows its
// first ":" (a key "type$http://ns$name" becomes "name"), without a "prefix:" of its own, so
// that the codecs find structure types and members under the names records use.
void cutDefinitionName(std::string& name) {
    size_t colon = name.find(':');
    if (colon == std::string::npos) return;
    size_t dollar = name.find('$', colon);
    if (dollar != std::string::npos) name.erase(0, dollar + 1);
    name = withoutNamePrefix(name);
}

std::string sizeTextAt(ListString* sizes, size_t index) {
    for (size_t i = 0; sizes; sizes = sizes->next, ++i)
        if (i == index) return sizes->text;
    return "";
}

// Appends one member of `typeCode` holding the given element texts (already unescaped).
int appendMember(StructureMemberNode** members, int typeCode,
                 const std::vector<std::string>& texts) {
    ArrayElementNode* elements = nullptr;
    for (const std::string& text : texts) {
        ValueArgument value;
        int rc = IPDR_INPUT_MALFORMED;
        if (readValueArgument(typeCode, text, value) == ValueRead::kValue)
            rc = appendListArrayElement(&elements, value.argument(), typeCode);
        if (rc != 0) {
            freeListArrayElement(elements);
            return rc;
        }
    }
    // The member takes the elements just made (a copy of them would be the same).
    auto* member = new (std::nothrow)
        StructureMemberNode{typeCode, static_cast<int32_t>(texts.size()), elements, nullptr};
    if (!member) {
        if (elements) freeListArrayElement(elements);
        return 61;
    }
    while (*members) members = &(*members)->next;
    *members = member;
    return 0;
}

// Values of a basic member: one value from the whole text, or array elements from "( ... )".
int basicMemberTexts(std::string_view text, const std::string& sizeText,
                     std::vector<std::string>* out) {
    long size = sizeText.empty() ? 0 : std::strtol(sizeText.c_str(), nullptr, 10);
    if (size == 0 || size < -1) {
        std::string value(text);
        decodeEscapes(value);
        out->push_back(value);
        return 0;
    }
    std::string_view inner;
    if (!enclosedText(text, '(', ')', &inner)) {
        std::fprintf(stderr, "array member \"%.*s\" is not enclosed in \"(\" \")\"\n",
                     static_cast<int>(text.size()), text.data());
        return IPDR_INPUT_MALFORMED;
    }
    std::vector<std::string_view> parts = splitNonEmpty(inner, ';');
    if (parts.size() > IPDR_MAX_ITEMS) {
        std::fprintf(stderr, "structure member holds %zu elements, more than %zu\n", parts.size(),
                     IPDR_MAX_ITEMS);
        return IPDR_INPUT_TOO_LONG;
    }
    size_t count = size > 0 && static_cast<size_t>(size) < parts.size() ? static_cast<size_t>(size)
                                                                        : parts.size();
    for (size_t i = 0; i < count; ++i) {
        std::string value(parts[i]);
        decodeEscapes(value);
        out->push_back(value);
    }
    return 0;
}

// Appends the members of one instance of the structure type to `members`; members of a
// nested structure type stand in its place (flattened).
int parseStructureValue(std::string_view memberText, const std::string& structureType,
                        ListAttributeDescriptor* definitions, StructureMemberNode** members,
                        int depth) {
    if (depth > kMaxStructureDepth) {
        std::fprintf(stderr, "structure %s nests deeper than %d levels\n", structureType.c_str(),
                     kMaxStructureDepth);
        return IPDR_INPUT_MALFORMED;
    }
    AttributeDescriptor* type =
        findStructureDefinition(definitions, withoutNamePrefix(structureType));
    if (!type) {
        std::fprintf(stderr, "structure type %s has no definition\n", structureType.c_str());
        return IPDR_INPUT_MALFORMED;
    }
    std::vector<std::string_view> texts = splitTopLevel(memberText, ';');
    size_t index = 0;
    for (ListString* name = type->memberNameList; name; name = name->next, ++index) {
        std::string_view text = index < texts.size() ? texts[index] : std::string_view();
        AttributeDescriptor* member = findStructureDefinition(definitions, name->text);
        if (!member) {
            std::fprintf(stderr, "structure member %s has no definition\n", name->text.c_str());
            return IPDR_INPUT_MALFORMED;
        }
        std::string memberType = withoutNamePrefix(member->schemaType);
        int kind = checkForBasicType(memberType.c_str());
        if (kind == 2) continue;
        int rc;
        if (kind == 1) {
            int code = static_cast<int>(convAttributeTypeToTypeCode(member->attributeType.c_str()));
            std::vector<std::string> values;
            rc = basicMemberTexts(text, sizeTextAt(type->memberSizeList, index), &values);
            if (rc == 0) rc = appendMember(members, code, values);
        } else {
            std::string_view inner;
            if (!enclosedText(text, '[', ']', &inner)) {
                std::fprintf(stderr, "structure member %s is not enclosed in \"[\" \"]\"\n",
                             name->text.c_str());
                return IPDR_INPUT_MALFORMED;
            }
            rc = parseStructureValue(inner, memberType, definitions, members, depth + 1);
        }
        if (rc != 0) return rc;
    }
    return 0;
}

// Makes one instance from its member text and adds it, in a holder of its own, at *tail
// (the end link of the value's holder list), which then moves on.
int addInstance(std::string_view memberText, const std::string& structureType,
                ListAttributeDescriptor* definitions, StructureArrayNode*** tail) {
    StructureMemberNode* members = nullptr;
    int rc = parseStructureValue(memberText, structureType, definitions, &members, 0);
    // The instance and its holder take the members made here, as copies of them would be.
    auto* instance =
        rc == 0 ? new (std::nothrow) StructureNode{STRUCTURE, members, nullptr} : nullptr;
    auto* holder = instance ? new (std::nothrow) StructureArrayNode{0, instance, nullptr} : nullptr;
    if (!holder) {
        delete instance;
        if (members) freeListStructureMember(members);
        return rc != 0 ? rc : 61;
    }
    **tail = holder;
    *tail = &holder->next;
    return 0;
}

}  // namespace

AttributeDescriptor* findStructureDefinition(ListAttributeDescriptor* definitions,
                                             std::string_view name) {
    // Every entry is cut, not only those before the match: the whole list goes into records.
    AttributeDescriptor* found = nullptr;
    for (ListAttributeDescriptor* node = definitions; node; node = node->next) {
        AttributeDescriptor* d = node->pAttributeDescriptor;
        if (!d) continue;
        cutDefinitionName(d->attributeName);
        if (!found && d->attributeName == name) found = d;
    }
    return found;
}

int appendStructureField(std::string_view field, AttributeDescriptor* attribute,
                         ListAttributeDescriptor* definitions, IPDRDataNode** values) {
    StructureArrayNode* holders = nullptr;
    StructureArrayNode** tail = &holders;
    int count = 0;
    int rc = 0;
    std::string_view inner;
    if (attribute->noOfElements == 0) {
        if (!enclosedText(field, '[', ']', &inner)) {
            std::fprintf(stderr, "structure field is not enclosed in \"[\" \"]\"\n");
            return IPDR_INPUT_MALFORMED;
        }
        rc = addInstance(inner, attribute->schemaType, definitions, &tail);
        count = 1;
    } else {
        if (!enclosedText(field, '(', ')', &inner)) {
            std::fprintf(stderr, "array of structures is not enclosed in \"(\" \")\"\n");
            return IPDR_INPUT_MALFORMED;
        }
        std::vector<std::string_view> parts = splitTopLevel(inner, ';');
        if (parts.size() > IPDR_MAX_ITEMS) {
            std::fprintf(stderr, "array of %zu structures holds more than %zu\n", parts.size(),
                         IPDR_MAX_ITEMS);
            return IPDR_INPUT_TOO_LONG;
        }
        for (std::string_view part : parts) {
            std::string_view members;
            if (!enclosedText(part, '[', ']', &members)) {
                std::fprintf(stderr, "structure instance is not enclosed in \"[\" \"]\"\n");
                rc = IPDR_INPUT_MALFORMED;
                break;
            }
            rc = addInstance(members, attribute->schemaType, definitions, &tail);
            if (rc != 0) break;
            ++count;
        }
    }
    // One holder per instance; the first carries the count (no instance: no holder).
    if (rc == 0 && holders) holders->noOfStructures_ = count;
    if (rc == 0) rc = appendListIPDRDataStructure(values, holders, STRUCTURE);
    if (rc != 0 && holders) freeListStructureArray(holders);
    return rc;
}

}  // namespace ipdr::detail
