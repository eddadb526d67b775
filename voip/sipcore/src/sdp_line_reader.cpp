// SDP line reading by length and field cutting.
#include "sdp_line_reader.h"

namespace sdp_detail {

// Walks the text one SDP line at a time and cuts values into views of it, copying nothing.
// peekType remembers the "=" it found for the current position, so asking about several types in
// turn costs one search. takeValue starts from that "=", so it must follow a successful peek, and
// it alone moves the position.
bool LineReader::peekType(char* type) {
    if (peekedAt_ != pos_) {
        peekedAt_ = pos_;
        peekOk_ = false;
        std::size_t limit = lineLimit();
        for (std::size_t i = pos_; i < limit && text_[i] != '\0'; ++i) {
            if (text_[i] == '=') {
                peekOk_ = i > 0;
                equals_ = i;
                break;
            }
        }
    }
    if (!peekOk_) return false;
    *type = text_[equals_ - 1];
    return true;
}

bool LineReader::takeValue(std::string_view* value) {
    std::size_t start = equals_ + 1;
    std::size_t limit = lineLimit();
    std::size_t end = start;
    while (end < limit && text_[end] != '\r' && text_[end] != '\n') {
        if (text_[end] == '\0') return false;
        ++end;
    }
    if (end == start || end >= limit) return false;
    *value = std::string_view(text_ + start, end - start);
    // For "v=0" CR LF at the start of the text, end is 3, so the position becomes 4 and then 5,
    // past the LF.
    pos_ = end + 1;
    if (pos_ < size_ && text_[pos_] == '\n') ++pos_;
    return true;
}

bool Fields::until(char sep, std::string_view* field) {
    std::size_t at = rest_.find(sep);
    if (at == 0 || at == std::string_view::npos) return false;
    *field = rest_.substr(0, at);
    rest_.remove_prefix(at + 1);
    return true;
}

bool Fields::last(std::string_view* field) {
    if (rest_.empty()) return false;
    *field = rest_;
    rest_ = {};
    return true;
}

}  // namespace sdp_detail
