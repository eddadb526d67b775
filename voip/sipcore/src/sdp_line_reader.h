// Reading SDP text line by line, by length, and cutting a line's value into its fields.
//
// A line is found by the first "=" at or after the current position: the character just
// before it is the line's type, and whatever stands before that character is passed over.
// The value runs from after the "=" to the first CR or LF; the position then moves past
// that line end, and past one more LF right after it.
#pragma once

#include <cstddef>
#include <string_view>

#include "sipcore/sdp_message.h"

namespace sdp_detail {

class LineReader {
  public:
    LineReader(const char* text, std::size_t size) : text_(text), size_(size) {}

    // The type of the line at the current position; false when the text holds no further
    // "=" within SDP_LINE_MAX bytes, when the "=" is the text's first character, or when a
    // NUL byte comes first.
    bool peekType(char* type);
    // The value of the line whose type was just peeked, and moves past its line end; false
    // when the value is empty, runs to the end of the text, is too long or holds a NUL byte.
    bool takeValue(std::string_view* value);
    // True at the end of the text and at a CR or LF: an empty line.
    bool atEmptyLine() const { return pos_ >= size_ || text_[pos_] == '\r' || text_[pos_] == '\n'; }

  private:
    // Where the line at the current position must have ended: its CR or LF may stand at
    // most SDP_LINE_MAX bytes after its start.
    std::size_t lineLimit() const {
        return size_ - pos_ > SDP_LINE_MAX ? pos_ + SDP_LINE_MAX + 1 : size_;
    }

    const char* text_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::size_t peekedAt_ = static_cast<std::size_t>(-1);  // position of the cached peek
    std::size_t equals_ = 0;                               // its "="
    bool peekOk_ = false;
};

// The fields of one value, cut from the front. A field is never empty, and the separator
// that ends it must stand within the value.
class Fields {
  public:
    explicit Fields(std::string_view value) : rest_(value) {}

    // The text up to sep, and moves past sep; false when sep is missing or the text empty.
    bool until(char sep, std::string_view* field);
    // The whole rest; false when it is empty.
    bool last(std::string_view* field);
    bool has(char c) const { return rest_.find(c) != std::string_view::npos; }
    // True when c comes before the first occurrence of other (or other is missing).
    bool hasBefore(char c, char other) const { return rest_.find(c) < rest_.find(other); }
    bool empty() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

}  // namespace sdp_detail
