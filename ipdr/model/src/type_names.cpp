// IPDR type names and their type codes.
#include <array>
#include <string_view>

#include "ipdr/conversions.h"

namespace {

struct TypeName {
    unsigned int code;
    std::string_view name;
};

constexpr std::array<TypeName, 13> kTypeNames{{
    {0x21, "INTEGER"},
    {0x22, "UNSIGNED_INTEGER"},
    {0x23, "HYPER"},
    {0x24, "UNSIGNED_HYPER"},
    {0x25, "FLOAT"},
    {0x26, "DOUBLE"},
    {0x27, "BYTE_ARRAY"},
    {0x28, "UTF8_ARRAY"},
    {0x29, "BOOLEAN"},
    {0x2A, "BYTE"},
    {0x2B, "UNSIGNED_BYTE"},
    {0x2C, "SHORT"},
    {0x2D, "UNSIGNED_SHORT"},
}};

// Code of "Data type encountered other than 8 primitive types.".
constexpr unsigned int kUnknownTypeCode = 23;

// True when `text` turned to upper case (convToUpperCase: only 'a' to 'z' change) is `name`.
bool equalsInUpperCase(std::string_view text, std::string_view name) {
    if (text.size() != name.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != name[i]) return false;
    }
    return true;
}

}  // namespace

unsigned int convAttributeTypeToTypeCode(const char* typeName) {
    if (!typeName) return kUnknownTypeCode;
    const std::string_view text(typeName);
    for (const TypeName& entry : kTypeNames) {
        if (equalsInUpperCase(text, entry.name)) return entry.code;
    }
    return kUnknownTypeCode;
}

int convTypeCodeToAttributeType(unsigned int typeCode, std::string* typeName) {
    if (!typeName) return 0;
    for (const TypeName& entry : kTypeNames) {
        if (entry.code == typeCode) {
            typeName->assign(entry.name);
            break;
        }
    }
    return 0;
}
