// Text helpers shared by the SIP parsers and serializers. Texts are NUL-terminated;
// every new text is allocated through the allocation hooks (sipcore/alloc.h) and given
// back with sipc_mem_release.
#pragma once

#include <cstddef>

// Copies at most n characters and writes a terminator at destination[n]; destination.
char* sipc_str_copy_n(char* destination, const char* source, std::size_t n);
// A new copy; null for no text or when memory runs out.
[[nodiscard]] char* sipc_str_duplicate(const char* text);
// A new copy of n bytes followed by a terminator; null when memory runs out.
[[nodiscard]] char* sipc_str_duplicate_n(const char* text, std::size_t n);
// The decimal value; -1 for no text and for a number that overflows an int.
int sipc_str_to_int(const char* text);
// `value` in decimal in a new 16-byte block ("-2147483648" and its terminator fit); null
// when memory runs out.
[[nodiscard]] char* sipc_str_from_int(int value);
// Appends text at position inside a growing buffer (reallocated through the hooks to
// capacity + length + 10 when it no longer fits); the position of the new terminator, or
// -4 when memory runs out (the buffer stays as it was).
std::ptrdiff_t sipc_buffer_append(char** buffer, std::size_t* capacity, std::size_t position,
                                  const char* text);
// A new copy; a text that starts with a double quote loses it and its last character.
[[nodiscard]] char* sipc_str_dup_unquoted(const char* text);
// Lower-cases in place (C locale); 0.
int sipc_str_lower(char* text);
int sipc_str_icmp(const char* a, const char* b);
// True when both texts are there and equal (byte for byte).
bool sipc_str_same(const char* a, const char* b);
int sipc_str_nicmp(const char* a, const char* b, std::size_t n);
// First case-insensitive occurrence of needle; haystack for an empty needle; null if none.
const char* sipc_str_ifind(const char* haystack, const char* needle);
// Removes leading and trailing blanks, tabs, CRs and LFs in place; -1 for no text, else 0.
int sipc_str_trim(char* text);
// Copies the first n characters of source without surrounding blanks, tabs, CRs and LFs
// and fills destination with terminators up to index n; destination, null for no source.
char* sipc_str_copy_trimmed(char* destination, const char* source, std::size_t n);
// Copies source with its terminator; the position of that terminator in destination.
char* sipc_str_copy_end(char* destination, const char* source);
// Moves n bytes (overlap allowed), terminates them; destination + n.
char* sipc_mem_copy_end(char* destination, const char* source, std::size_t n);
// Cuts the token before the first separator of text (ended by the separator, not by CR,
// LF or the end): 0 with a new token and next_out after the separator; -1 when there is
// no such token; -4 when memory runs out.
int sipc_next_token(char** token_out, const char* text, char separator, const char** next_out);
// The next double quote that no odd run of backslashes escapes; null when none.
const char* sipc_find_unescaped_quote(const char* text);
// A new quoted text: CR and LF become blanks; '"', '\\' and DEL are backslash-escaped.
[[nodiscard]] char* sipc_str_quote(const char* text);
// In place: drops surrounding double quotes and the backslash of each escape.
void sipc_str_unquote(char* text);
// Waits with select: whole seconds from 1000000 on, else the microseconds.
void sipc_sleep_us(long microseconds);

// True for the characters the SIP texts trim: blank, tab, CR and LF.
constexpr bool sipc_is_trim_char(char c) {
    // One comparison rejects every printable character.
    return static_cast<unsigned char>(c) <= ' ' &&
           (c == ' ' || c == '\t' || c == '\r' || c == '\n');
}
