// Where each attribute of a row lies, and attribute values as text.
//
// The framework learns a row's layout only from the table description: fields follow each
// other in attribute order (a text of length L takes L + 1 bytes). A few rows are not packed
// (their row size is larger than the sum of their fields); in them, numbers are aligned to
// their own width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "omci/mib_contract.h"

namespace onu::omci::standin {

// One attribute's field: its first byte and its size in the row.
struct FieldSpan {
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct RowLayout {
    std::vector<FieldSpan> fields;  // attribute n is fields[n - 1]
    bool aligned = false;           // numbers aligned to their width
    std::string problem;            // empty when the description and the row size agree
};

// Bytes an attribute takes in a row.
std::size_t fieldSize(const MIB_ATTR_DESC_T& attr);

// The layout of a table's rows; `problem` says what does not fit.
RowLayout layoutOf(const MIB_TABLE_DESC_T& table);

// The value of a field as the host shows it: numbers in decimal or (hex style) as 0x with
// two digits per byte; texts quoted, bounded by the attribute length, with escapes for
// quotes, backslashes and bytes outside printable ASCII.
std::string formatValue(const MIB_ATTR_DESC_T& attr, const unsigned char* field);

// Writes `text` into a field: a number (decimal or 0x hex) that fits the attribute, or for a
// text attribute a text of at most its length, or "hex:" and up to length + 1 raw bytes
// (so a text without terminator can be stored). False with `error` set when it does not fit.
bool parseValue(const MIB_ATTR_DESC_T& attr, std::string_view text, unsigned char* field,
                std::string& error);

// Reads an unsigned number written in decimal or as 0x hex; false when it is not one or is
// above `max`.
bool parseNumber(std::string_view text, unsigned long long max, unsigned long long& value);

// "{1,5,17}": the attribute numbers of a set.
std::string formatAttrSet(MIB_ATTR_MASK_T set);

// The bit of attribute `number` (1 to 32) in an attribute set; 0 outside that range.
MIB_ATTR_MASK_T attrBit(int number);

}  // namespace onu::omci::standin
