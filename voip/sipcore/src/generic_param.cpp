// Parameter tails of header values and the name=value readers of the authentication
// headers.
#include <strings.h>

#include <cstring>
#include <string_view>

#include "record_helpers.h"
#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/text.h"

namespace {

// Two kinds of parameter text are read here. parseParams walks a ";name=value" tail and appends
// each pair to a list. The quoted and token readers look for one given name at a position in a
// comma-separated header: on another name they return 0 and point next at that word, and after a
// value they point past it, or give null when the text has ended. The set variants leave a filled
// field alone, so a caller can try its known names in turn and keep the first value of each.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// True when text begins with the n characters of name, ignoring case (C locale); a text
// that ends first does not.
bool startsWithName(const char* text, const char* name, std::size_t n) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] == '\0' || lower(text[i]) != lower(name[i])) return false;
    }
    return true;
}

// Skips blanks and tabs, then CR and LF, then blanks again; null at the end.
const char* skipToNext(const char* p) {
    while (isBlank(*p)) ++p;
    while (*p == '\r' || *p == '\n') ++p;
    while (isBlank(*p)) ++p;
    return *p != '\0' ? p : nullptr;
}

}  // namespace

int sipc_generic_param_parse(sipc_list_head* list, const char* text) {
    return sipc_detail::parseParams(list, text);
}

// Gives 0, -5 for bad syntax or -4 without memory; parameters appended before an error stay in the
// list. For ";lr;ttl=5" the first round stores "lr" with a null value and leaves ";ttl=5", and the
// second stores "ttl" with "5". A tail that does not begin with ";" adds nothing and gives 0.
int sipc_detail::parseParams(sipc_list_head* list, std::string_view tail) {
    while (!tail.empty() && tail.front() == ';') {
        tail.remove_prefix(1);
        std::size_t end = tail.find(';');
        bool last = end == std::string_view::npos;
        std::string_view segment = tail.substr(0, end);
        // Only a final empty segment is accepted. In ";;a" the first segment is empty but not the
        // last, so its empty name gives -5.
        if (segment.empty() && last) return 0;  // a tail that ends with ";"
        std::size_t eq = segment.find('=');
        std::string_view name = segment.substr(0, eq);
        while (!name.empty() && sipc_is_trim_char(name.front())) name.remove_prefix(1);
        while (!name.empty() && sipc_is_trim_char(name.back())) name.remove_suffix(1);
        if (name.empty()) return -5;
        char* n = nullptr;
        char* v = nullptr;
        if (sipc_detail::storeText(&n, name) != 0) return -4;
        if (eq != std::string_view::npos) {
            // The segment starts where tail starts, so eq is the same index in both. Thus "a=" at
            // the very end, or "a=" before a comma, stores a null value, while "a=;b" is refused
            // with -5.
            std::string_view after = tail.substr(eq + 1);  // to the end of the whole text
            std::size_t skip = 0;
            while (skip < after.size() && isBlank(after[skip])) ++skip;
            bool noValue = skip == after.size() || after[skip] == ',';
            if (!noValue) {
                if (!last && eq + 1 == segment.size()) {
                    sipc_mem_release(n);
                    return -5;  // "=" directly followed by ";"
                }
                if (sipc_detail::storeText(&v, sipc_detail::trimmed(segment.substr(eq + 1))) != 0) {
                    sipc_mem_release(n);
                    return -4;
                }
            }
        }
        if (sipc_detail::appendParam(list, n, v) != 0) return -4;
        if (last) break;
        // Leaves the next ";" in front, which the loop condition needs in order to go on.
        tail.remove_prefix(end);
    }
    return 0;
}

const char* sipc_param_name_get(const sipc_param_record* param) {
    return param != nullptr ? param->name : nullptr;
}
const char* sipc_param_value_get(const sipc_param_record* param) {
    return param != nullptr && param->name != nullptr ? param->value : nullptr;
}
void sipc_param_name_set(sipc_param_record* param, char* text) {
    param->name = text;
}
void sipc_param_value_set(sipc_param_record* param, char* text) {
    param->value = text;
}

// The value keeps its quotes. In realm="abc", the quotes are at 6 and 10, so 10 - 6 + 1 = 5
// characters are copied. Next then points at the comma, which the following read skips at its
// start.
int sipc_quoted_param_read(const char* name, const char* position, char** value_out,
                           const char** next_out) {
    *next_out = nullptr;
    const char* p = position;
    while (isBlank(*p) || *p == ',') ++p;
    std::size_t nameLength = std::strlen(name);
    // At least one character must follow the name; a shorter rest gives -5.
    if (strnlen(p, nameLength + 1) <= nameLength) return -5;
    if (!startsWithName(p, name, nameLength)) {
        *next_out = p;
        return 0;
    }
    const char* eq = std::strchr(p, '=');
    if (eq == nullptr) return -5;
    // Measures the word before "=" without trailing blanks. Looking for nonce at nonce-count="1"
    // finds a word of 11 characters against 5, so it is treated as another name.
    const char* wordEnd = eq;
    while (wordEnd > p && isBlank(wordEnd[-1])) --wordEnd;
    if (static_cast<std::size_t>(wordEnd - p) > nameLength) {
        *next_out = p;  // a longer name that starts the same
        return 0;
    }
    const char* open = sipc_find_unescaped_quote(p);
    if (open == nullptr) return -5;
    const char* close = sipc_find_unescaped_quote(open + 1);
    if (close == nullptr) return -5;
    // Empty quotes leave the output untouched but still count as read, so the caller must set it
    // beforehand.
    if (close > open + 1) {
        *value_out = sipc_str_duplicate_n(open, static_cast<std::size_t>(close - open + 1));
        if (*value_out == nullptr) return -4;
    }
    *next_out = skipToNext(close + 1);
    return 0;
}

int sipc_token_param_read(const char* name, const char* position, char** value_out,
                          const char** next_out) {
    *next_out = nullptr;
    const char* eq = std::strchr(position, '=');
    if (eq == nullptr) return -5;
    if (strnlen(position, 6) < 6) return 0;
    const char* p = position;
    while (isBlank(*p) || *p == ',') ++p;
    std::size_t nameLength = std::strlen(name);
    const bool named = startsWithName(p, name, nameLength);
    // The blanks are skipped only when the name matched, because only then is it certain that the
    // text reaches this far.
    const char* afterName = p + nameLength;
    while (named && isBlank(*afterName)) ++afterName;
    // The name must be the whole word before the "=", not the start of a longer one.
    if (!named || *afterName != '=') {
        *next_out = p;
        return 0;
    }
    eq = afterName;
    const char* comma = std::strchr(eq + 1, ',');
    // The value runs to the next comma or to the end. In "algorithm=MD5, qop=auth" the "=" is at 9
    // and the comma at 13, giving a run of 3 and a buffer of 4; next points at "qop".
    std::size_t runLength =
        comma != nullptr ? static_cast<std::size_t>(comma - eq - 1) : std::strlen(eq + 1);
    if (runLength == 0) return -5;
    auto* value = static_cast<char*>(sipc_mem_alloc(runLength + 1));
    if (value == nullptr) return -4;
    sipc_str_copy_trimmed(value, eq + 1, runLength);
    *value_out = value;
    if (comma != nullptr) *next_out = skipToNext(comma + 1);
    return 0;
}

// With the field already filled nothing is read and next is the unchanged position, so moving past
// a repeated parameter is up to the caller.
int sipc_quoted_param_set(const char* name, const char* position, char** field,
                          const char** next_out) {
    if (*field != nullptr) {
        *next_out = position;
        return 0;
    }
    return sipc_quoted_param_read(name, position, field, next_out);
}

int sipc_token_param_set(const char* name, const char* position, char** field,
                         const char** next_out) {
    if (*field != nullptr) {
        *next_out = position;
        return 0;
    }
    return sipc_token_param_read(name, position, field, next_out);
}
