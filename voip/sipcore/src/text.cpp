// Text helpers of the SIP layers.
#include "sipcore/text.h"

#include <strings.h>
#include <sys/select.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sipcore/alloc.h"

// Copies, converts, searches, trims and quotes C strings. Functions that return new text allocate
// it with sipc_mem_alloc, give null when memory runs out and leave the release to the caller;
// others edit in place or write to a buffer the caller provides. Counted copies put a terminator
// after the n characters, so their destination needs n + 1 bytes. Null input is accepted only
// where a function tests for it.
char* sipc_str_copy_n(char* destination, const char* source, std::size_t n) {
    std::size_t i = 0;
    for (; i < n && source[i] != '\0'; ++i) destination[i] = source[i];
    for (; i < n; ++i) destination[i] = '\0';
    destination[n] = '\0';
    return destination;
}

char* sipc_str_duplicate(const char* text) {
    if (text == nullptr) return nullptr;
    return sipc_str_duplicate_n(text, std::strlen(text));
}

// Copies n bytes without looking for a terminator, so that many must be readable. With n 0 the
// text may be null and the result is an empty string.
char* sipc_str_duplicate_n(const char* text, std::size_t n) {
    auto* copy = static_cast<char*>(sipc_mem_alloc(n + 1));
    if (copy == nullptr) return nullptr;
    if (n != 0) std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// Digits are read up to the first other character: "12ab" gives 12 and "ab" gives 0. Out-of-range
// values give -1, as does the text "-1".
int sipc_str_to_int(const char* text) {
    if (text == nullptr) return -1;
    // Read wide and clamp, so the verdict is the same where long has 32 bits.
    long long value = std::strtoll(text, nullptr, 10);
    if (value >= INT_MAX || value <= INT_MIN) return -1;
    return static_cast<int>(value);
}

char* sipc_str_from_int(int value) {
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator.
    constexpr std::size_t kSize = 16;
    char* text = static_cast<char*>(sipc_mem_alloc(kSize));
    if (text != nullptr) std::snprintf(text, kSize, "%i", value);
    return text;
}

// Returns the new end position for the next call. With position 8, capacity 10 and "abc", 11 >= 10
// grows the buffer to 23 and returns 11. On -4 the old buffer and capacity stay valid. The text
// must not lie inside the buffer, which may move.
std::ptrdiff_t sipc_buffer_append(char** buffer, std::size_t* capacity, std::size_t position,
                                  const char* text) {
    std::size_t length = std::strlen(text);
    if (position + length >= *capacity) {
        std::size_t grown = *capacity + length + 10;
        auto* moved = static_cast<char*>(sipc_mem_realloc(*buffer, grown));
        if (moved == nullptr) return -4;
        *buffer = moved;
        *capacity = grown;
    }
    std::memcpy(*buffer + position, text, length + 1);
    return static_cast<std::ptrdiff_t>(position + length);
}

char* sipc_str_dup_unquoted(const char* text) {
    if (text == nullptr) return nullptr;
    std::size_t length = std::strlen(text);
    if (text[0] != '"') return sipc_str_duplicate_n(text, length);
    // A lone quote would make length - 2 wrap around.
    if (length < 2) return sipc_str_duplicate_n("", 0);
    return sipc_str_duplicate_n(text + 1, length - 2);
}

int sipc_str_lower(char* text) {
    for (; text != nullptr && *text != '\0'; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
    return 0;
}

bool sipc_str_same(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

int sipc_str_icmp(const char* a, const char* b) {
    return strcasecmp(a, b);
}

int sipc_str_nicmp(const char* a, const char* b, std::size_t n) {
    return strncasecmp(a, b, n);
}

const char* sipc_str_ifind(const char* haystack, const char* needle) {
    std::size_t n = std::strlen(needle);
    if (n == 0) return haystack;
    for (; *haystack != '\0'; ++haystack)
        if (strncasecmp(haystack, needle, n) == 0) return haystack;
    return nullptr;
}

// If all characters are trimmed, start reaches length, the second loop does not run and the text
// becomes empty.
int sipc_str_trim(char* text) {
    if (text == nullptr) return -1;
    std::size_t length = std::strlen(text);
    std::size_t start = 0;
    while (start < length && sipc_is_trim_char(text[start])) ++start;
    while (length > start && sipc_is_trim_char(text[length - 1])) --length;
    if (start != 0) std::memmove(text, text + start, length - start);
    text[length - start] = '\0';
    return 0;
}

char* sipc_str_copy_trimmed(char* destination, const char* source, std::size_t n) {
    if (source == nullptr) return nullptr;
    std::size_t start = 0;
    std::size_t end = n;
    while (start < end && sipc_is_trim_char(source[start])) ++start;
    while (end > start && sipc_is_trim_char(source[end - 1])) --end;
    std::memmove(destination, source + start, end - start);
    // Fills the rest up to n + 1 bytes: " ab  " with n 5 copies 2 characters and writes 4 zeros.
    std::memset(destination + (end - start), 0, n - (end - start) + 1);
    return destination;
}

// Returns the address of the terminator, so that the next piece can be written there.
char* sipc_str_copy_end(char* destination, const char* source) {
    std::size_t length = std::strlen(source);
    std::memmove(destination, source, length + 1);
    return destination + length;
}

char* sipc_mem_copy_end(char* destination, const char* source, std::size_t n) {
    std::memmove(destination, source, n);
    destination[n] = '\0';
    return destination + n;
}

// The token must be non-empty and followed by the separator on the same line, else the result is
// -1 with both outputs null. "a b" split at a space gives "a" and a next pointer at "b".
int sipc_next_token(char** token_out, const char* text, char separator, const char** next_out) {
    *next_out = nullptr;
    *token_out = nullptr;
    const char* p = text;
    while (*p != '\0' && *p != separator && *p != '\r' && *p != '\n') ++p;
    if (*p != separator || p == text) return -1;
    *token_out = sipc_str_duplicate_n(text, static_cast<std::size_t>(p - text));
    if (*token_out == nullptr) return -4;
    *next_out = p + 1;
    return 0;
}

const char* sipc_find_unescaped_quote(const char* text) {
    if (text == nullptr) return nullptr;
    for (const char* p = std::strchr(text, '"'); p != nullptr; p = std::strchr(p + 1, '"')) {
        // An even run of backslashes escapes only itself, so the quote after two of them counts,
        // and the quote after one does not.
        std::size_t slashes = 0;
        for (const char* q = p; q > text && q[-1] == '\\'; --q) ++slashes;
        if (slashes % 2 == 0) return p;
    }
    return nullptr;
}

char* sipc_str_quote(const char* text) {
    std::size_t length = std::strlen(text);
    // Room for the worst case: each character escaped, two quotes and the terminator.
    auto* out = static_cast<char*>(sipc_mem_alloc(2 * length + 3));
    if (out == nullptr) return nullptr;
    char* w = out;
    *w++ = '"';
    for (const char* p = text; *p != '\0'; ++p) {
        char c = *p;
        // A line break would end the header line, so it becomes a space.
        if (c == '\r' || c == '\n') c = ' ';
        if (c == '"' || c == '\\' || c == 127) *w++ = '\\';
        *w++ = c;
    }
    *w++ = '"';
    *w = '\0';
    return out;
}

void sipc_str_unquote(char* text) {
    if (text == nullptr) return;
    std::size_t length = std::strlen(text);
    if (text[0] == '"') {
        // Moving length bytes brings the terminator along.
        std::memmove(text, text + 1, length);
        --length;
        if (length > 0 && text[length - 1] == '"') text[--length] = '\0';
    }
    char* w = text;
    for (const char* r = text; *r != '\0'; ++r) {
        // A backslash at the very end has nothing to escape and is kept.
        if (*r == '\\' && r[1] != '\0') ++r;
        *w++ = *r;
    }
    *w = '\0';
}

void sipc_sleep_us(long microseconds) {
    timeval wait{};
    if (microseconds >= 1000000)
        wait.tv_sec = microseconds / 1000000;
    else
        wait.tv_usec = microseconds;
    // With no descriptor sets, select only waits for the timeout.
    select(0, nullptr, nullptr, nullptr, &wait);
}
