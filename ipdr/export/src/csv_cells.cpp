// Cells of the document-to-CSV reader: values printed in the syntax the writer reads.
#include "csv_cells.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "ipdr/xml_writer.h"
#include "record_build.h"

namespace ipdr::detail {
namespace {

// Which characters of a text get a backslash: the comma only (texts the writer takes as they
// stand) or every separator, bracket and backslash (texts whose escapes the writer resolves).
enum class Escape { CommaOnly, All };

// Depth starts at 0 for the outermost structure, so levels 0 to 8 are expanded and a deeper one
// comes out as "[]". The limit also ends the recursion when a structure definition contains
// itself.
constexpr int kMaxStructureDepth = 8;

// A null text gives an empty result. For the text a;b,c the result is a;b\,c with CommaOnly and
// a\;b\,c with All.
std::string escaped(const char* text, Escape escape) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        char c = *p;
        bool special = c == ',' || (escape == Escape::All && (c == '(' || c == ')' || c == ';' ||
                                                              c == '[' || c == ']' || c == '\\'));
        if (special) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Called without a format, std::to_chars writes the shortest text that reads back as the same
// value, so a float 0.1f becomes "0.1" and not a longer decimal. It writes no terminating null,
// hence the string is built from the end pointer.
template <typename T>
std::string shortest(T value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The type code decides which field of the value is read, so it must be the code the value was
// stored with. A code without a case here gives an empty text.
std::string scalarText(int typeCode, const IPDRValue& value, Escape textEscape) {
    switch (typeCode) {
        case INTEGER:
        case BYTE:
            return std::to_string(value.IPDRLong_);
        case SHORT:
            return std::to_string(value.IPDRShort_);
        case UNSIGNED_INTEGER:
        case UNSIGNED_BYTE:
            return std::to_string(value.IPDRULong_);
        case UNSIGNED_SHORT:
            return std::to_string(value.IPDRUShort_);
        case HYPER:
            return std::to_string(value.IPDRLongLong_);
        case UNSIGNED_HYPER:
            return std::to_string(value.IPDRULongLong_);
        case FLOAT:
            return shortest(value.IPDRFloat_);
        case DOUBLE:
            return shortest(value.IPDRDouble_);
        case BYTE_ARRAY:
            return escaped(value.IPDRByteArray_, textEscape);
        case UTF8_ARRAY:
            // UTF-8 text gets every escape, whatever the caller asked for; textEscape matters for
            // byte arrays only.
            return escaped(value.IPDRUTF8Array_, Escape::All);
        case BOOLEAN: {
            std::string text = value.IPDRBoolean_ ? value.IPDRBoolean_ : "";
            // Only "1" and "0" have a word; a null or any other text leaves the cell empty.
            return text == "1" ? "true" : text == "0" ? "false" : "";
        }
        default:
            return "";
    }
}

// A null list gives "()", which keeps an empty array distinct from an empty cell.
std::string elementsText(const ArrayElementNode* elements, Escape textEscape) {
    std::string out = "(";
    for (const ArrayElementNode* e = elements; e; e = e->next) {
        if (e != elements) out += ';';
        out += scalarText(e->typeCode_, e->value_, textEscape);
    }
    return out + ")";
}

// Past the end of the list the text is empty, which strtol in instanceText turns into 0, the size
// of a single value.
std::string sizeTextAt(ListString* sizes, size_t index) {
    for (size_t i = 0; sizes; sizes = sizes->next, ++i)
        if (i == index) return sizes->text;
    return "";
}

// The member text of one instance of the structure type, taking its flattened members in
// order from *member.
std::string instanceText(const StructureMemberNode** member, const std::string& structureType,
                         ListAttributeDescriptor* definitions, int depth) {
    // An unknown type or too deep a nesting returns before any node is taken, so *member still
    // points at the same node for the caller.
    AttributeDescriptor* type =
        findStructureDefinition(definitions, withoutNamePrefix(structureType));
    if (!type || depth > kMaxStructureDepth) return "";
    std::string out;
    size_t index = 0;
    for (ListString* name = type->memberNameList; name; name = name->next, ++index) {
        // The separator goes out before the member is examined, so a member skipped below still
        // keeps its place, as in "1;;3".
        if (index > 0) out += ';';
        AttributeDescriptor* definition = findStructureDefinition(definitions, name->text);
        if (!definition) continue;
        std::string memberType = withoutNamePrefix(definition->schemaType);
        int kind = checkForBasicType(memberType.c_str());
        if (kind == 2) continue;
        if (kind == 0) {
            // The nested call advances the same *member. With members a, s and d, where s holds b
            // and c, the nodes 1, 2, 3, 4 give "1;[2;3];4".
            out += "[" + instanceText(member, memberType, definitions, depth + 1) + "]";
            continue;
        }
        if (!*member) continue;
        long size = std::strtol(sizeTextAt(type->memberSizeList, index).c_str(), nullptr, 10);
        const ArrayElementNode* elements = (*member)->arrayElements_;
        // Size -1 or above 0 marks an array member. Otherwise the member is a single value, held
        // as the first node of the same element list.
        if (size == -1 || size > 0)
            out += elementsText(elements, Escape::All);
        else if (elements)
            out += scalarText(elements->typeCode_, elements->value_, Escape::All);
        *member = (*member)->next;
    }
    return out;
}

}  // namespace

std::string cellText(const IPDRDataNode* value, const AttributeDescriptor* attribute,
                     ListAttributeDescriptor* definitions) {
    if (!value) return "";
    if (value->typeCode_ == ARRAY) return elementsText(value->arrayElements_, Escape::CommaOnly);
    if (value->typeCode_ != STRUCTURE)
        return scalarText(value->typeCode_, value->value_, Escape::CommaOnly);
    std::string type = attribute ? withoutNamePrefix(attribute->schemaType) : "";
    std::string out;
    bool array = attribute && attribute->noOfElements != 0;
    for (const StructureArrayNode* holder = value->structureArray_; holder; holder = holder->next) {
        const StructureNode* instance = holder->structures_;
        if (!instance) continue;
        const StructureMemberNode* member = instance->members_;
        // The test is on the text, not the position, so an empty holder skipped above leaves no
        // stray separator. Two instances of an array attribute give "([1;2];[3;4])".
        if (!out.empty()) out += ';';
        out += "[" + instanceText(&member, type, definitions, 0) + "]";
    }
    return array ? "(" + out + ")" : out;
}

}  // namespace ipdr::detail
