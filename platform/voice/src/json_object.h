// JSON object text built field by field, for the journal's one-line entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace voicesim {

class JsonObject {
  public:
    JsonObject& num(std::string_view key, int64_t value);
    // A text value; NULL gives null. Bytes outside printable ASCII are escaped as \u00XX,
    // so every line stays valid JSON whatever the caller passed.
    JsonObject& str(std::string_view key, const char* text);
    // At most `size` bytes of a fixed-size text field, up to its first NUL.
    JsonObject& text(std::string_view key, const char* field, std::size_t size);
    // An object or array already in JSON form.
    JsonObject& raw(std::string_view key, std::string_view json);
    JsonObject& null(std::string_view key);
    // The finished object, "{...}".
    std::string done() const;

  private:
    void key(std::string_view key);
    std::string body_;
};

// "[1,2,3]"
template <typename T>
std::string jsonArray(const T* values, std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        out += std::to_string(static_cast<int64_t>(values[i]));
    }
    return out + "]";
}

void appendJsonString(std::string& out, std::string_view text);

}  // namespace voicesim
