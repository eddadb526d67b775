// Percent-escape decoding shared by the URI parser and sipc_url_unescape.
#pragma once

#include <cstddef>

namespace sipc_detail {

// Characters written unescaped besides letters and digits.
inline constexpr char kPasswordAllowed[] = "-_.!~*'()&=+$,";
inline constexpr char kParamAllowed[] = "-_.!~*'()[]/:&+$";
inline constexpr char kHeaderAllowed[] = "-_.!~*'()[]/?:+$";

// Decodes the escapes of text (length bytes) in place and updates length; false when an
// escape decodes to a NUL byte (the text is then cut there).
bool unescapeChecked(char* text, std::size_t* length);

class TextBuilder;
// Appends text with every byte outside letters, digits and `allowed` written as "%XX".
void appendEscaped(TextBuilder& out, const char* text, const char* allowed);
// The set a user part is escaped with under the current configuration.
const char* userEscapeSet();

}  // namespace sipc_detail
