// Case copies, substrings, namespace prefixes and local names, schema key pieces and
// null-terminated text arrays.
#include <cstring>
#include <string_view>

#include "ipdr/conversions.h"

namespace {

// Copy of `text` with the bytes from `from` to `from + 25` moved by `shift`.
int copyShiftingCase(const char* text, std::string* copy, char from, int shift) {
    // The changed text is built in a separate string and moved in at the end, so text may point
    // into *copy itself.
    if (!text || !copy) return 20;
    std::string result(text);
    for (char& c : result) {
        // For upper case, from is 'a' and shift is -32, so 'q' (113) becomes 81, which is 'Q';
        // other bytes stay as they are.
        if (c >= from && c <= from + 25) c = static_cast<char>(c + shift);
    }
    *copy = std::move(result);
    return 0;
}

}  // namespace

int convToUpperCase(const char* text, std::string* copy) {
    return copyShiftingCase(text, copy, 'a', 'A' - 'a');
}

int convToLowerCase(const char* text, std::string* copy) {
    return copyShiftingCase(text, copy, 'A', 'a' - 'A');
}

int getSubString(const char* text, std::string* copy, int start, int count) {
    if (!text || !copy || start < 0) return 1;
    const std::string_view whole(text);
    const auto from = static_cast<std::size_t>(start);
    const auto length = static_cast<std::size_t>(count < 0 ? 0 : count);
    // The start is tested first because substr throws when it lies beyond the end, while a count
    // that runs too far is simply cut. From "abcdef", start 2 and count 3 give "cde"; start 6
    // gives empty text.
    copy->assign(from >= whole.size() ? std::string_view{} : whole.substr(from, length));
    return 0;
}

int getStringAfterChar(const char* text, std::string* copy, char delimiter) {
    if (!text || !copy) return 0;
    const std::string_view whole(text);
    const std::size_t at = whole.find(delimiter);
    // The first delimiter decides, so "a.b.c" with '.' gives "b.c"; a text without the delimiter
    // is copied whole.
    copy->assign(at == std::string_view::npos ? whole : whole.substr(at + 1));
    return 0;
}

int getNameSpacePrefix(std::string* prefix, const char* qualifiedName) {
    if (!prefix) return 0;
    const std::string_view name(qualifiedName ? qualifiedName : "");
    const std::size_t begin = name.find_first_not_of(':');
    if (begin == std::string_view::npos) {
        prefix->assign("ipdr");
        return 0;
    }
    const std::size_t end = name.find(':', begin);
    const std::string_view run = name.substr(begin, end - begin);
    // A run as long as the name means that there was no colon, so "abc" gives "ipdr" while
    // "abc:def" gives "abc".
    prefix->assign(run.size() == name.size() ? std::string_view("ipdr") : run);
    return 0;
}

int getNameWithoutPrefix(std::string* localName, const char* qualifiedName) {
    if (!localName) return 2;
    const std::string_view name(qualifiedName ? qualifiedName : "");
    const std::size_t at = name.rfind(':');
    // Here the last colon decides: "a:b:c" gives "c", and a null name gives empty text.
    localName->assign(at == std::string_view::npos ? name : name.substr(at + 1));
    return 0;
}

// Runs of '$' count as one separator, and outputs without a piece keep their old text. "$$a$b"
// sets first to "a" and second to "b" and leaves third alone. A null output still uses up its
// piece.
int splitSchemaKey(std::string* first, std::string* second, std::string* third, const char* key) {
    if (!key) return 0;
    std::string* const outs[3] = {first, second, third};
    const std::string_view text(key);
    std::size_t at = 0;
    for (std::string* out : outs) {
        const std::size_t begin = text.find_first_not_of('$', at);
        if (begin == std::string_view::npos) break;
        const std::size_t end = text.find('$', begin);
        if (out) out->assign(text.substr(begin, end - begin));
        if (end == std::string_view::npos) break;
        at = end;
    }
    return 0;
}

int isStringInList(const char* text, const char* const* list) {
    if (!text || !list) return 0;
    for (; *list; ++list) {
        if (std::strcmp(*list, text) == 0) return 1;
    }
    return 0;
}

int countStringList(const char* const* list) {
    int count = 0;
    if (list) {
        while (list[count]) ++count;
    }
    return count;
}
