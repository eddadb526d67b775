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

// The bytes written unescaped: ASCII letters, digits and the characters of `allowed`.
class EscapeSet {
  public:
    constexpr explicit EscapeSet(const char* allowed) : passes_{} {
        for (int c = '0'; c <= '9'; ++c) passes_[c] = true;
        for (int c = 'a'; c <= 'z'; ++c) passes_[c] = passes_[c - 'a' + 'A'] = true;
        for (const char* p = allowed; *p != '\0'; ++p)
            if (static_cast<unsigned char>(*p) < 128)
                passes_[static_cast<unsigned char>(*p)] = true;
    }
    constexpr bool passes(unsigned char c) const { return passes_[c]; }

  private:
    bool passes_[256];
};

inline constexpr EscapeSet kPasswordSet{kPasswordAllowed};
inline constexpr EscapeSet kParamSet{kParamAllowed};
inline constexpr EscapeSet kHeaderSet{kHeaderAllowed};

class TextBuilder;
// Appends text with every byte outside the set written as "%XX".
void appendEscaped(TextBuilder& out, const char* text, const EscapeSet& set);
// The set a user part is escaped with under the current setting.
const EscapeSet& userEscapeSet();

}  // namespace sipc_detail
