// Classification of schema type names into basic/derived types and structure types.
#include <array>
#include <string_view>

#include "ipdr/xml_writer.h"

namespace {

// The basic and derived schema type names; every other non-empty name is a structure type.
constexpr std::array<std::string_view, 24> kBasicTypeNames = {
    "int",          "integer",  "unsignedInt",   "long",      "unsignedLong", "float",
    "double",       "string",   "byte array",    "hexbinary", "array",        "structure",
    "boolean",      "short",    "unsignedShort", "byte",      "unsignedByte", "dateTime",
    "dateTimeMsec", "ipV4Addr", "ipV6Addr",      "ipAddr",    "dateTimeUsec", "UUID"};

}  // namespace

int checkForBasicType(const char* schemaType) {
    if (schemaType == nullptr) return 2;
    const std::string_view name(schemaType);
    if (name.empty() || name == "type") return 2;
    for (std::string_view basic : kBasicTypeNames) {
        if (name == basic) return 1;
    }
    return 0;
}
