// Descriptions of the framework's own tables: VoIP configuration data and Large String.
#include "builtin_tables.h"

#include <iterator>

namespace onu::omci::standin {
namespace {

// Builds, as compile-time constants, the descriptions of the two tables the framework itself owns,
// and pairs each with the global variable that receives its index. The two helpers fill in
// attribute entries, the attribute arrays feed the table descriptions, and builtInTables() hands
// out the pairs. Framework::reset() walks them in order, gives each an index and works out the row
// layout from the description alone, so the attribute lists must match the row structs field for
// field.
constexpr MIB_ATTR_DESC_T number(const char* name, MIB_ATTR_KIND_T kind, std::uint32_t length,
                                 std::uint32_t key, MIB_ATTR_STYLE_T style) {
    return {name, name, kind, length, key, 1, style, MIB_OLT_ACCESS_READ | MIB_OLT_ACCESS_WRITE,
            0,    1};
}

// The length excludes the terminator: a text of length 25 takes 26 bytes in the row.
constexpr MIB_ATTR_DESC_T text(const char* name, std::uint32_t length) {
    return {name, name, MIB_ATTR_KIND_TEXT,  length,
            0,    1,    MIB_ATTR_STYLE_TEXT, MIB_OLT_ACCESS_READ | MIB_OLT_ACCESS_WRITE,
            0,    1};
}

// An attribute's number is its position here, counted from 1, so EntityId is 1 and ProfileVersion
// is 9. EntityId has to stay first, since entityIdOf() reads the first two bytes of a row. Laid
// end to end the fields take 13 bytes of numbers and 26 of text, 39 in all.
constexpr MIB_ATTR_DESC_T kVoipConfigAttrs[]{
    number("EntityId", MIB_ATTR_KIND_UINT16, 2, 1, MIB_ATTR_STYLE_HEX),
    number("AvailSignallingProtocols", MIB_ATTR_KIND_UINT8, 1, 0, MIB_ATTR_STYLE_HEX),
    number("SignallingProtocolUsed", MIB_ATTR_KIND_UINT8, 1, 0, MIB_ATTR_STYLE_DEC),
    number("AvailVoipConfigMethods", MIB_ATTR_KIND_UINT32, 4, 0, MIB_ATTR_STYLE_HEX),
    number("VoipConfigMethodUsed", MIB_ATTR_KIND_UINT8, 1, 0, MIB_ATTR_STYLE_DEC),
    number("VoipConfigAddressPointer", MIB_ATTR_KIND_UINT16, 2, 0, MIB_ATTR_STYLE_HEX),
    number("VoipConfigState", MIB_ATTR_KIND_UINT8, 1, 0, MIB_ATTR_STYLE_DEC),
    number("RetrieveProfile", MIB_ATTR_KIND_UINT8, 1, 0, MIB_ATTR_STYLE_DEC),
    text("ProfileVersion", 25),
};
constexpr MIB_TABLE_VOIPCONFIGDATA_T kVoipConfigDefault{};
constexpr MIB_TABLE_DESC_T kVoipConfig{"VoIPConfigData",
                                       nullptr,
                                       "VoIP configuration data",
                                       138,
                                       0,
                                       1,
                                       0x300,
                                       std::size(kVoipConfigAttrs),
                                       sizeof(MIB_TABLE_VOIPCONFIGDATA_T),
                                       &kVoipConfigDefault,
                                       kVoipConfigAttrs};

// Part n is attribute n + 2, so Part15 is attribute 17. Laid end to end the fields take 2 + 1 + 15
// * 26 = 393 bytes.
constexpr MIB_ATTR_DESC_T kLargeStringAttrs[]{
    number("EntityId", MIB_ATTR_KIND_UINT16, 2, 1, MIB_ATTR_STYLE_HEX),
    number("NumOfParts", MIB_ATTR_KIND_UINT8, 1, 0, MIB_ATTR_STYLE_DEC),
    text("Part1", 25),
    text("Part2", 25),
    text("Part3", 25),
    text("Part4", 25),
    text("Part5", 25),
    text("Part6", 25),
    text("Part7", 25),
    text("Part8", 25),
    text("Part9", 25),
    text("Part10", 25),
    text("Part11", 25),
    text("Part12", 25),
    text("Part13", 25),
    text("Part14", 25),
    text("Part15", 25),
};
constexpr MIB_TABLE_LARGE_STRING_T kLargeStringDefault{};
constexpr MIB_TABLE_DESC_T kLargeString{"LargeString",
                                        nullptr,
                                        "Large string",
                                        157,
                                        0,
                                        1,
                                        0x350,
                                        std::size(kLargeStringAttrs),
                                        sizeof(MIB_TABLE_LARGE_STRING_T),
                                        &kLargeStringDefault,
                                        kLargeStringAttrs};

}  // namespace

// The order decides the indexes, as reset() numbers the entries from 1; swapping them would swap
// the two tables' indexes. The array is static, so the returned pointer stays valid.
const BuiltInTable* builtInTables(int& count) {
    static const BuiltInTable tables[]{
        {&kVoipConfig, &MIB_TABLE_VOIPCONFIGDATA_INDEX},
        {&kLargeString, &MIB_TABLE_LARGE_STRING_INDEX},
    };
    count = static_cast<int>(std::size(tables));
    return tables;
}

}  // namespace onu::omci::standin
