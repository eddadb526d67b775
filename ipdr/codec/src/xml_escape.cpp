// Escaping of text for XML element content and attribute values.
#include <cstring>

#include "ipdr/xml_writer.h"
#include "onu/xml_escape.h"

namespace ipdr::detail {

// Escapes text for XML and, separately, checks whether text can stand in an XML document or serve
// as a name without a colon. Escaping does not validate: characters XML forbids are reported only
// by xmlCarries, which decodes the text one code point at a time. The name check tests bytes
// first, then relies on the same decoding. No state is kept between calls.
std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    onu::appendXmlEscaped(out, text, onu::kXmlEscapeQuote | onu::kXmlEscapeCarriageReturn);
    return out;
}

namespace {

// The code point of the UTF-8 sequence at text[*i], which moves past it; -1 for a byte that
// starts no well-formed sequence (overlong forms and surrogates included).
long nextCodePoint(std::string_view text, size_t* i) {
    const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(*i);
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    // Rejects a stray continuation byte or a sequence cut off by the end of the text before any
    // later byte is read; on failure *i stays put.
    if (length == 0 || *i + length > text.size()) return -1;
    // The shifted mask keeps the lead byte's payload bits: for E2 82 AC, 0xE2 & 0x0F gives 2, and
    // the two following bytes extend it to 0x82, then 0x20AC.
    long code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(*i + k) & 0xC0) != 0x80) return -1;
        code = (code << 6) | (byte(*i + k) & 0x3F);
    }
    // Smallest code point allowed per sequence length, so C0 80, which decodes to 0, is refused as
    // overlong.
    static constexpr long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return -1;
    }
    *i += length;
    return code;
}

// Accepts every byte of a multi-byte character; isXmlNcName leaves their well-formedness to
// xmlCarries.
bool isNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

}  // namespace

bool xmlCarries(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const long code = nextCodePoint(text, &i);
        // The -1 of a malformed sequence falls outside all these ranges, so it needs no test of
        // its own. Empty text passes.
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                             (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
        if (!allowed) return false;
    }
    return true;
}

bool isXmlNcName(std::string_view name) {
    if (name.empty() || !isNameStart(static_cast<unsigned char>(name.front()))) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!isNameStart(u) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
    }
    return xmlCarries(name);
}

}  // namespace ipdr::detail

int escapeXMLText(const char* text, char* out) {
    if (text == nullptr || out == nullptr) return 20;
    const std::string escaped = ipdr::detail::escapeXml(text);
    // The text is fully escaped before out is written, so the two buffers may overlap; out needs
    // room for the longer escaped form plus the terminating NUL copied here.
    std::memcpy(out, escaped.c_str(), escaped.size() + 1);
    return 0;
}
