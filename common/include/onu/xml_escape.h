// Text written into XML: the characters XML reserves as references. Each writer keeps its
// own bytes (which references its files and peers have always seen): `&`, `<` and `>`
// always, the others as asked.
#pragma once

#include <string>
#include <string_view>

namespace onu {

enum XmlEscapes : unsigned {
    kXmlEscapeQuote = 1u << 0,           // " as &quot; (attribute values)
    kXmlEscapeApostrophe = 1u << 1,      // ' as &apos;
    kXmlEscapeCarriageReturn = 1u << 2,  // CR as &#13; (a plain CR reaches a reader as LF)
};

inline void appendXmlEscaped(std::string& out, std::string_view text, unsigned escapes) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += (escapes & kXmlEscapeQuote) ? "&quot;" : "\"";
                break;
            case '\'':
                out += (escapes & kXmlEscapeApostrophe) ? "&apos;" : "'";
                break;
            case '\r':
                out += (escapes & kXmlEscapeCarriageReturn) ? "&#13;" : "\r";
                break;
            default:
                out += c;
                break;
        }
    }
}

}  // namespace onu
