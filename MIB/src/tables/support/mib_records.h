// Filling and registering the records a plug-in hands to the framework.
//
// A plug-in writes its ME's table and attribute list as constexpr tables that read like the
// ME's attribute table, and `mibTable_init` turns them into the exported records:
//
//     constexpr omci_plugin::TableSpec kTable{"QrnWanInfData", nullptr, "...", 507, 0, 1, ...};
//     constexpr omci_plugin::AttrSpec kAttrs[]{{"EntityId", "Entity ID", U16, 2, R, 0, HEX}, ...};
//     omci_plugin::fillRecords(gMibXTableInfo, gMibXAttrInfo, kTable, kAttrs, &gMibXDefRow);
//     ... fill the default row and the operation table ...
//     return omci_plugin::registerTable(tableIndex, MIB_TABLE_X_INDEX, gMibXTableInfo,
//                                       gMibXOper, avcCallbackOrNull);
#pragma once

#include <cstddef>
#include <cstdint>

#include "omci/mib_contract.h"

namespace omci_plugin {

// Shorthands that keep attribute tables one line per attribute.
inline constexpr MIB_ATTR_KIND_T U8 = MIB_ATTR_KIND_UINT8;
inline constexpr MIB_ATTR_KIND_T U16 = MIB_ATTR_KIND_UINT16;
inline constexpr MIB_ATTR_KIND_T U32 = MIB_ATTR_KIND_UINT32;
inline constexpr MIB_ATTR_KIND_T U64 = MIB_ATTR_KIND_UINT64;
inline constexpr MIB_ATTR_KIND_T TEXT = MIB_ATTR_KIND_TEXT;
inline constexpr MIB_ATTR_STYLE_T STR = MIB_ATTR_STYLE_TEXT;
inline constexpr MIB_ATTR_STYLE_T DEC = MIB_ATTR_STYLE_DEC;
inline constexpr MIB_ATTR_STYLE_T HEX = MIB_ATTR_STYLE_HEX;
inline constexpr std::uint32_t R = MIB_OLT_ACCESS_READ;
inline constexpr std::uint32_t RW = MIB_OLT_ACCESS_READ | MIB_OLT_ACCESS_WRITE;
inline constexpr std::uint32_t RC = MIB_OLT_ACCESS_READ | MIB_OLT_ACCESS_SET_BY_CREATE;
inline constexpr std::uint32_t RWC = RW | MIB_OLT_ACCESS_SET_BY_CREATE;

// One attribute as an ME's attribute table gives it. The key flag (attribute 1 only) and
// framework word C (always 1) are added by fillRecords.
struct AttrSpec {
    const char* name;
    const char* description;
    MIB_ATTR_KIND_T kind;
    std::uint32_t length;
    std::uint32_t access;
    std::uint32_t avc;
    MIB_ATTR_STYLE_T style;
    std::uint32_t option = 1;
};

// An ME's table description, less the counts and pointers that fillRecords adds.
struct TableSpec {
    const char* name;
    const char* shortName;
    const char* description;
    std::uint32_t classId;
    std::uint32_t frameworkWordA;
    std::uint32_t frameworkWordB;
    std::uint32_t actionMask;
};

// Fills `table` and the `count` entries of `attrs` from the specs; the table points at
// `attrs` and at `defaultRow` of `rowSize` bytes.
void fillRecords(MIB_TABLE_DESC_T& table, MIB_ATTR_DESC_T* attrs, const TableSpec& tableSpec,
                 const AttrSpec* attrSpecs, std::size_t count, const void* defaultRow,
                 std::size_t rowSize);

template <std::size_t N, typename Row>
void fillRecords(MIB_TABLE_DESC_T& table, MIB_ATTR_DESC_T (&attrs)[N], const TableSpec& tableSpec,
                 const AttrSpec (&attrSpecs)[N], const Row* defaultRow) {
    fillRecords(table, attrs, tableSpec, attrSpecs, N, defaultRow, sizeof(Row));
}

// The last steps of every `mibTable_init`: stores the index into the ME's index variable,
// registers the table and its AVC callback (or none), and answers GOS_OK; the results of the
// registrations are not examined.
int registerTable(MIB_TABLE_INDEX tableIndex, int& indexVariable, const MIB_TABLE_DESC_T& table,
                  const MIB_TABLE_HANDLERS_T& oper, MIB_AVC_CB_FN_T avcCallback);

}  // namespace omci_plugin
