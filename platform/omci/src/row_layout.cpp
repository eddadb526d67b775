// Row layouts from table descriptions, and attribute values as text.
#include "omci_standin/row_layout.h"
#include "onu/integer_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace onu::omci::standin {
namespace {

// Byte widths of the number kinds, indexed by the kind value itself, so the order here must follow
// the kind constants. layoutOf() rejects a number attribute whose length differs from its entry.
constexpr std::size_t kNumberSizes[] = {1, 2, 4, 8};

bool isNumber(const MIB_ATTR_DESC_T& attr) {
    return attr.kind != MIB_ATTR_KIND_TEXT;
}

// The layout with every field right behind the previous one, or (aligned) with numbers
// starting at a multiple of their width; returns the end of the last field.
std::size_t place(const MIB_TABLE_DESC_T& table, bool aligned, std::vector<FieldSpan>& fields) {
    // layoutOf() may call this twice with the same vector, so the first attempt's spans have to
    // go.
    fields.clear();
    std::size_t offset = 0;
    for (std::uint32_t i = 0; i < table.attrCount; ++i) {
        const MIB_ATTR_DESC_T& attr = table.attributes[i];
        const std::size_t size = fieldSize(attr);
        // Rounds up to the next multiple of the width: offset 5 with a 4-byte number gives (5 + 3)
        // / 4 * 4 = 8. Text is never moved. The division relies on layoutOf() having checked the
        // lengths first, so a number's size is 1, 2, 4 or 8 and not zero.
        if (aligned && isNumber(attr)) offset = (offset + size - 1) / size * size;
        fields.push_back({offset, size});
        offset += size;
    }
    return offset;
}

}  // namespace

std::size_t fieldSize(const MIB_ATTR_DESC_T& attr) {
    // Text takes one byte more than its length for the terminating zero, so a text of length 24
    // fills 25 bytes of the row.
    return attr.kind == MIB_ATTR_KIND_TEXT ? attr.length + 1 : attr.length;
}

// Checks every attribute, then tries the packed layout and, if that misses the row size, the
// aligned one. Failure is reported through `problem`, not an exception, so callers must see that
// it is empty before they use `fields`.
RowLayout layoutOf(const MIB_TABLE_DESC_T& table) {
    RowLayout layout;
    if (table.attrCount == 0 || table.attributes == nullptr) {
        layout.problem = "no attributes";
        return layout;
    }
    for (std::uint32_t i = 0; i < table.attrCount; ++i) {
        const MIB_ATTR_DESC_T& attr = table.attributes[i];
        const bool known = attr.kind <= MIB_ATTR_KIND_TEXT;
        // The range test on the kind has to come first, since the kind then indexes kNumberSizes.
        if (!known || (isNumber(attr) && attr.length != kNumberSizes[attr.kind])) {
            layout.problem = "attribute " + std::to_string(i + 1) + " has kind " +
                             std::to_string(attr.kind) + " and length " +
                             std::to_string(attr.length);
            return layout;
        }
    }
    const std::size_t packedEnd = place(table, false, layout.fields);
    // The packed layout must match the row size exactly. A 2-byte number followed by a 4-byte one
    // ends at 6, so rows of 6 bytes are packed.
    if (packedEnd == table.rowSize) return layout;
    const std::size_t alignedEnd = place(table, true, layout.fields);
    // The aligned layout may end before the row does, which leaves room for padding at the tail.
    // With the same 2-byte and 4-byte numbers, the second moves to offset 4 and the end to 8, so
    // rows of 8 or more bytes are taken as aligned.
    if (alignedEnd <= table.rowSize && packedEnd < table.rowSize) {
        layout.aligned = true;
        return layout;
    }
    layout.problem = "attributes take " + std::to_string(packedEnd) + " bytes, rows have " +
                     std::to_string(table.rowSize);
    return layout;
}

std::string formatValue(const MIB_ATTR_DESC_T& attr, const unsigned char* field) {
    // Large enough for the longest number: 20 decimal digits, or "0x" and 16 hexadecimal digits,
    // plus the terminator.
    char buffer[32];
    if (isNumber(attr)) {
        const unsigned long long value = loadBigEndian64(field, attr.length);
        if (attr.outputStyle == MIB_ATTR_STYLE_HEX) {
            // Pads to two digits for each byte, so a 2-byte value of 136 reads "0x0088" and the
            // field's width stays visible.
            std::snprintf(buffer, sizeof buffer, "0x%0*llx", static_cast<int>(attr.length * 2),
                          value);
        } else {
            std::snprintf(buffer, sizeof buffer, "%llu", value);
        }
        return buffer;
    }
    std::string text = "\"";
    // Stops at the first zero byte or at the attribute's length, whichever comes first, so a field
    // filled to its length needs no terminator to be read correctly.
    for (std::size_t i = 0; i < attr.length && field[i] != 0; ++i) {
        const unsigned char c = field[i];
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7E) {
            // Bytes outside printable ASCII become escapes, such as \x0a for a line feed, which
            // keeps the result on one line.
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            text += buffer;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

bool parseNumber(std::string_view text, unsigned long long max, unsigned long long& value) {
    int base = 10;
    // A bare "0x" is too short for this branch. It is then read as decimal, stops at the 'x' and
    // is refused by the end check below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, base);
    // The whole text must be consumed, so "12a" fails, as do signs and blanks. `value` may already
    // have been written when the result is false because it exceeds `max`.
    return result.ec == std::errc() && result.ptr == end && value <= max;
}

bool parseValue(const MIB_ATTR_DESC_T& attr, std::string_view text, unsigned char* field,
                std::string& error) {
    const std::size_t size = fieldSize(attr);
    if (isNumber(attr)) {
        // Shifting a 64-bit value by 64 is undefined, so eight bytes get their own case. For two
        // bytes the limit is (1 << 16) - 1 = 65535.
        const unsigned long long max = attr.length >= 8 ? ~0ull : (1ull << (8 * attr.length)) - 1;
        unsigned long long value = 0;
        if (!parseNumber(text, max, value)) {
            error = "'" + std::string(text) + "' is not a number of " +
                    std::to_string(attr.length) + " bytes";
            return false;
        }
        storeBigEndian64(field, value, attr.length);
        return true;
    }
    if (text.substr(0, 4) == "hex:") {
        const std::string_view digits = text.substr(4);
        // The limit is the field size including the terminator byte, so the hex form can set that
        // last byte too, which plain text cannot.
        if (digits.size() % 2 != 0 || digits.size() / 2 > size) {
            error = "hex: takes an even number of digits, at most " + std::to_string(size * 2);
            return false;
        }
        // Digits are decoded into a zeroed copy first. A bad digit therefore leaves the field as
        // it was, and a short value is filled up with zeros.
        std::vector<unsigned char> bytes(size, 0);
        for (std::size_t i = 0; i < digits.size() / 2; ++i) {
            const int high = onu::hexDigitValue(digits[2 * i]);
            const int low = onu::hexDigitValue(digits[2 * i + 1]);
            if (high < 0 || low < 0) {
                error = "'" + std::string(digits) + "' is not hexadecimal";
                return false;
            }
            bytes[i] = static_cast<unsigned char>(high * 16 + low);
        }
        std::memcpy(field, bytes.data(), size);
        return true;
    }
    if (text.size() > attr.length) {
        error = "text longer than " + std::to_string(attr.length) + " characters";
        return false;
    }
    // Clearing the whole field removes the tail of a longer earlier text and supplies the
    // terminator even when the new text has the full length.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size());
    return true;
}

std::string formatAttrSet(MIB_ATTR_MASK_T set) {
    std::string text = "{";
    for (int n = 1; n <= 32; ++n) {
        if ((set & attrBit(n)) == 0) continue;
        // A size above 1 means that a number already follows the opening brace. The set 0x88 has
        // bits 3 and 7 and gives "{4,8}".
        if (text.size() > 1) text += ',';
        text += std::to_string(n);
    }
    return text + "}";
}

MIB_ATTR_MASK_T attrBit(int number) {
    // Attributes count from 1 and bits from 0, so attribute 4 is 0x8. A number outside 1 to 32
    // gives an empty mask, which makes membership tests false and avoids an undefined shift.
    return number >= 1 && number <= 32 ? MIB_ATTR_MASK_T{1} << (number - 1) : 0;
}

}  // namespace onu::omci::standin
