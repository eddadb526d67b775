// Type-name maps of the two schema readers: primitive names, derived types and IPDR names.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "ipdr/lookup_reader.h"
#include "ipdr/schema_reader.h"

namespace {

using NamePair = std::pair<std::string_view, std::string_view>;

// Schema names that map straight to an IPDR type (service-type reader).
constexpr std::array<std::string_view, 15> kPrimitiveSchemaTypes = {
    "int",    "integer",   "unsignedInt", "long",         "unsignedLong",
    "float",  "double",    "boolean",     "short",        "unsignedShort",
    "string", "hexbinary", "byte",        "unsignedByte", "byte array"};

// Names the lookup reader leaves to the IPDR name map.
constexpr std::array<std::string_view, 17> kKnownLookupTypes = {
    "int",       "integer", "unsignedInt",  "long",  "unsignedLong",  "float",
    "double",    "string",  "boolean",      "short", "unsignedShort", "byte array",
    "hexbinary", "byte",    "unsignedByte", "array", "structure"};

// Derived IPDR types and the base type each is carried in.
constexpr std::array<NamePair, 7> kDerivedTypes = {{{"dateTime", "int"},
                                                    {"dateTimeMsec", "long"},
                                                    {"dateTimeUsec", "long"},
                                                    {"ipV4Addr", "int"},
                                                    {"ipV6Addr", "byte array"},
                                                    {"ipAddr", "byte array"},
                                                    {"UUID", "byte array"}}};

// Schema type names to IPDR type names (both readers).
constexpr std::array<NamePair, 16> kIpdrTypeNames = {{{"int", "INTEGER"},
                                                      {"integer", "INTEGER"},
                                                      {"unsignedInt", "UNSIGNED_INTEGER"},
                                                      {"long", "HYPER"},
                                                      {"unsignedLong", "UNSIGNED_HYPER"},
                                                      {"float", "FLOAT"},
                                                      {"double", "DOUBLE"},
                                                      {"string", "UTF8_ARRAY"},
                                                      {"byte array", "BYTE_ARRAY"},
                                                      {"hexbinary", "BYTE_ARRAY"},
                                                      {"boolean", "BOOLEAN"},
                                                      {"short", "SHORT"},
                                                      {"unsignedShort", "UNSIGNED_SHORT"},
                                                      {"byte", "BYTE"},
                                                      {"unsignedByte", "UNSIGNED_BYTE"},
                                                      {"structure", "STRUCTURE"}}};

// Exact, case-sensitive comparison; a null name is simply not contained.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, const char* name) {
    return name && std::find(table.begin(), table.end(), std::string_view(name)) != table.end();
}

// *derived is the name looked up and *base receives the type that carries it. "dateTimeMsec" gives
// base "long" and keeps its own name as derived, whereas an unlisted name such as "Foo" turns both
// into "string". The results are still schema names, so this step comes before the conversion to
// IPDR names.
void mapDerived(std::string* base, std::string* derived) {
    if (!base || !derived) return;
    for (const auto& [name, carrier] : kDerivedTypes) {
        if (*derived == name) {
            *base = carrier;
            return;
        }
    }
    *base = "string";
    *derived = "string";
}

// The service-type reader has no IPDR name for "structure" (structures read as UTF8_ARRAY).
void convName(std::string* name, bool withStructure) {
    // A name without an entry stays as it is, which lets a derived name like "ipV4Addr" pass
    // through unchanged. Converting twice does no harm, because the IPDR names are themselves not
    // keys of the table.
    if (!name) return;
    for (const auto& [schemaName, ipdrName] : kIpdrTypeNames) {
        // Without this entry "structure" is left unconverted. If mapDerivedSchemaType has been
        // applied first, the name is already "string" and becomes "UTF8_ARRAY".
        if (!withStructure && schemaName == "structure") continue;
        if (*name == schemaName) {
            *name = ipdrName;
            return;
        }
    }
}

}  // namespace

// Neither "array" nor "structure" is in this table, unlike that of isKnownLookupType.
int isPrimitiveSchemaType(const char* name) {
    return contains(kPrimitiveSchemaTypes, name) ? 1 : 0;
}

void mapDerivedSchemaType(std::string* base, std::string* derived) {
    mapDerived(base, derived);
}

void convSchemaTypeToAttributeType(std::string* name) {
    convName(name, false);
}

// Tells makeLookupElement whether to skip mapDerivedLookupType. "array" and "structure" have to
// count as known, or they would be turned into "string" there.
int isKnownLookupType(const char* name) {
    return contains(kKnownLookupTypes, name) ? 1 : 0;
}

// Shares its table and its "string" fallback with mapDerivedSchemaType, so a new derived type
// added to kDerivedTypes takes effect in both readers.
void mapDerivedLookupType(std::string* base, std::string* derived) {
    mapDerived(base, derived);
}

// "structure" becomes "STRUCTURE" here. "array" has no entry in the name table and keeps its
// spelling.
void convLookupTypeToAttributeType(std::string* name) {
    convName(name, true);
}
