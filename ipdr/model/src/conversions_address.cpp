// IPv4 and IPv6 address texts and hexadecimal byte texts.
#include <cstdio>
#include <string_view>

#include "ipdr/conversions.h"
#include "text_fields.h"

namespace {

using ipdr::detail::atoiField;
using ipdr::detail::hexPairValue;
using ipdr::detail::isDecimalDigit;
using ipdr::detail::isHexDigit;

// The shape of an address text: separator, digits, number and width of its blocks, and
// the highest block value (-1: no value test).
struct AddressShape {
    char separator;
    // A function pointer lets one validator serve decimal and hexadecimal blocks.
    bool (*isDigit)(char);
    int blocks;
    std::size_t maxDigits;
    int maxValue;
};

constexpr AddressShape kIPv4{'.', isDecimalDigit, 4, 3, 255};
// Four hexadecimal digits cannot exceed 0xFFFF, so the width limit already bounds the value and no
// value test is needed.
constexpr AddressShape kIPv6{':', isHexDigit, 8, 4, -1};

// Code of the first fault of `text` against `shape`, or 0.
int validateBlocks(std::string_view text, const AddressShape& shape) {
    const char separator = shape.separator;
    const auto isDigit = shape.isDigit;
    const int blocks = shape.blocks;
    const int maxValue = shape.maxValue;
    // The whole text is scanned first, so a foreign character anywhere gives 69, even when an
    // earlier block is too long.
    for (char c : text) {
        if (!isDigit(c) && c != separator) return 69;
    }
    // An empty text passes the scan above and ends here with 70.
    if (text.find(separator) == std::string_view::npos) return 70;

    std::size_t start = 0;
    for (int i = 0; i < blocks; ++i) {
        const std::size_t dot = text.find(separator, start);
        const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
        const std::string_view block = text.substr(start, end - start);
        for (char c : block) {
            if (!isDigit(c)) return 71;
        }
        // An empty block counts as a length fault: in "1..2.3" the second block is empty, which
        // gives 72.
        if (block.empty() || block.size() > shape.maxDigits) return 72;
        if (maxValue >= 0 && atoiField(block) > maxValue) return 73;
        // Each block but the last needs a separator after it: "1.2.3" fails with 74 at its third
        // block. The return also keeps `start` within the text for the next round.
        if (i < blocks - 1 && dot == std::string_view::npos) return 74;
        start = end + 1;
    }
    return 0;
}

// Writes at most 16 bytes of digit pairs from `digits`, then a zero byte.
void writeHexPairs(std::string_view digits, unsigned char* bytes) {
    // Stops at 16 bytes or when no full pair is left, so "abc" writes 0xAB and then the zero, and
    // the last digit is dropped. The caller's buffer needs room for 17 bytes.
    std::size_t n = 0;
    for (; n < 16 && 2 * n + 1 < digits.size(); ++n) {
        bytes[n] = hexPairValue(digits[2 * n], digits[2 * n + 1]);
    }
    bytes[n] = 0;
}

void appendHexByte(std::string* text, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    text->push_back(kDigits[byte >> 4]);
    text->push_back(kDigits[byte & 0x0F]);
}

}  // namespace

int convIntToIPv4Addr(std::uint32_t address, std::string* text, int* /*errorCode*/) {
    if (!text) return 20;
    // Four blocks of three digits, three dots and the closing zero take exactly 16 characters.
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", unsigned(address >> 24),
                  unsigned(address >> 16 & 0xFF), unsigned(address >> 8 & 0xFF),
                  unsigned(address & 0xFF));
    // The result is appended, so the caller must pass an empty string to get the address alone.
    text->append(dotted);
    return 0;
}

int convIPv4AddrToInt(const char* text, std::uint32_t* address, int* /*errorCode*/) {
    if (!text || !address) return 20;
    std::string_view rest(text);
    std::uint32_t value = 0;
    // Turns false once the last block is read; the blocks still missing then count as 0. "1.2" is
    // read as 1, 2, 0, 0 and gives 16908288. No form is checked here; that is the work of
    // validateIPv4Addr.
    bool more = true;
    for (int i = 0; i < 4; ++i) {
        std::int32_t block = 0;
        if (more) {
            const std::size_t dot = rest.find('.');
            block = atoiField(rest.substr(0, dot));
            more = dot != std::string_view::npos;
            rest = more ? rest.substr(dot + 1) : std::string_view{};
        }
        // A block above 255 carries into the next byte up; the value wraps at 2^32.
        value = value * 256u + static_cast<std::uint32_t>(block);
    }
    *address = value;
    return 0;
}

int validateIPv4Addr(const char* text, int* errorCode) {
    const int code = text ? validateBlocks(text, kIPv4) : 20;
    if (code == 0) return 0;
    if (errorCode) *errorCode = code;
    return 1;
}

// All eight groups must be written out: the shortened form with "::" has an empty block and fails
// with 72.
int validateIPv6Addr(const char* text, int* errorCode) {
    const int code = text ? validateBlocks(text, kIPv6) : 20;
    if (code == 0) return 0;
    if (errorCode) *errorCode = code;
    return 1;
}

int convIPv6AddrToByteArray(const char* text, unsigned char* bytes, int* /*errorCode*/) {
    if (!text || !bytes) return 20;
    // Each group padded on the left to four digits; longer groups stay as they are.
    std::string digits;
    std::string_view rest(text);
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view group = rest.substr(0, colon);
        if (group.size() < 4) digits.append(4 - group.size(), '0');
        digits.append(group);
        // 32 digits fill the 16 bytes, so later groups are not read. "1:2" becomes the digits
        // "00010002" and the bytes 0, 1, 0, 2.
        if (colon == std::string_view::npos || digits.size() >= 32) break;
        rest = rest.substr(colon + 1);
    }
    writeHexPairs(digits, bytes);
    return 0;
}

int convHexStringToByteArray(const char* text, unsigned char* bytes) {
    if (!text || !bytes) return 20;
    writeHexPairs(text, bytes);
    return 0;
}

int convByteArrayToIPv6Addr(const unsigned char* bytes, std::string* text) {
    if (!bytes || !text) return 20;
    for (int i = 0; i < 16; ++i) {
        appendHexByte(text, bytes[i]);
        // A colon follows each second byte except the last. Leading zeros are kept, so the
        // appended text has 39 characters.
        if (i % 2 == 1 && i != 15) text->push_back(':');
    }
    return 0;
}

// Reads exactly 16 bytes, whatever they hold; a zero byte does not end the text but adds "00".
int convByteArrayToHexString(const unsigned char* bytes, std::string* text) {
    if (!bytes || !text) return 20;
    for (int i = 0; i < 16; ++i) appendHexByte(text, bytes[i]);
    return 0;
}
