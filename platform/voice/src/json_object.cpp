// JSON object text for journal entries.
#include "json_object.h"

#include <cstring>

namespace voicesim {

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        // Plain char may be signed; without the cast a byte such as 0xe9 could be negative and
        // index kHex out of range.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += ch;
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte >= 0x7f) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += ch;
        }
    }
    out += '"';
}

void JsonObject::key(std::string_view name) {
    // An empty body means this is the first field, which takes no comma.
    if (!body_.empty()) body_ += ',';
    appendJsonString(body_, name);
    body_ += ':';
}

JsonObject& JsonObject::num(std::string_view name, int64_t value) {
    key(name);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::str(std::string_view name, const char* value) {
    if (!value) return null(name);
    key(name);
    appendJsonString(body_, value);
    return *this;
}

JsonObject& JsonObject::text(std::string_view name, const char* field, std::size_t size) {
    key(name);
    // strnlen stops at size, so a field filled to its end without a NUL is not read beyond it.
    appendJsonString(body_, std::string_view(field, strnlen(field, size)));
    return *this;
}

JsonObject& JsonObject::raw(std::string_view name, std::string_view json) {
    key(name);
    // Inserted without escaping, so the caller must pass complete JSON.
    body_ += json;
    return *this;
}

JsonObject& JsonObject::null(std::string_view name) {
    key(name);
    body_ += "null";
    return *this;
}

std::string JsonObject::done() const {
    // The braces are added to a copy, so an object without fields gives "{}".
    return "{" + body_ + "}";
}

}  // namespace voicesim
