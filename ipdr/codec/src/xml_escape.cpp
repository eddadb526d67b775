// Escaping of text for XML element content and attribute values.
#include <cstring>

#include "ipdr/xml_writer.h"

namespace ipdr::detail {

std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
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
                out += "&quot;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

}  // namespace ipdr::detail

int escapeXMLText(const char* text, char* out) {
    if (text == nullptr || out == nullptr) return 20;
    const std::string escaped = ipdr::detail::escapeXml(text);
    std::memcpy(out, escaped.c_str(), escaped.size() + 1);
    return 0;
}
