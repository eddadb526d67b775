// UUID texts: the 36-character form, its bytes, and the document identifier check.
#include <string_view>

#include "ipdr/conversions.h"
#include "text_fields.h"

namespace {

using ipdr::detail::isHexDigit;

// Turns 16 identifier bytes into the 36-character text and back, and checks document identifiers
// by the same form. The reader and validateDocID both pass their text through isUuidText first, so
// digits are decoded only from text of the right length and layout. A refused text leaves the
// output bytes untouched.
bool isHyphenPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// 36 characters, "-" exactly at 8, 13, 18 and 23, hex digits of either case elsewhere.
bool isUuidText(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i) ? text[i] != '-' : !isHexDigit(text[i])) return false;
    }
    return true;
}

}  // namespace

int convByteArrayToUUID(const unsigned char* bytes, std::string* text, int* errorCode) {
    if (!bytes || !text) {
        if (errorCode) *errorCode = 20;
        return 1;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        text->push_back(kDigits[bytes[i] >> 4]);
        text->push_back(kDigits[bytes[i] & 0x0F]);
        // These bytes end the groups of 8, 4, 4 and 4 digits; the last 12 follow without a hyphen.
        if (i == 3 || i == 5 || i == 7 || i == 9) text->push_back('-');
    }
    return 0;
}

int convUUIDToByteArray(const char* text, unsigned char* bytes, int* errorCode) {
    if (!text || !bytes) {
        if (errorCode) *errorCode = 20;
        return 1;
    }
    const std::string_view uuid(text);
    if (!isUuidText(uuid)) {
        if (errorCode) *errorCode = 68;
        return 1;
    }
    int n = 0;
    for (std::size_t i = 0; i < uuid.size(); i += 2) {
        // Stepping by pairs lands on each hyphen in turn: from 8 the index moves to 9, then 11,
        // then 13. Skipping it keeps the pairs aligned and yields 16 bytes.
        if (isHyphenPosition(i)) ++i;
        bytes[n++] = ipdr::detail::hexPairValue(uuid[i], uuid[i + 1]);
    }
    return 0;
}

int validateDocID(const char* text, int* errorCode) {
    const int code = !text ? 20 : isUuidText(text) ? 0 : 68;
    if (code == 0) return 0;
    if (errorCode) *errorCode = code;
    // A refused identifier gives 2, unlike the 1 of the converters above.
    return 2;
}
