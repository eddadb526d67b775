// A list of texts packed one after another in one buffer: the schema readers' name, type,
// class, size and reference lists, which grow by one short text per declaration and are read
// by position. A long schema's lists take a few bytes per entry instead of a string each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ipdr {

class TextList {
  public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    // The text at index (which must exist), NUL-terminated.
    std::string_view operator[](std::size_t index) const {
        const std::size_t start = index == 0 ? 0 : ends_[index - 1] + 1;
        return std::string_view(bytes_.data() + start, ends_[index] - start);
    }
    const char* c_str(std::size_t index) const {
        return bytes_.data() + (index == 0 ? 0 : ends_[index - 1] + 1);
    }

    void push_back(std::string_view text) {
        bytes_.append(text);
        ends_.push_back(bytes_.size());
        bytes_.push_back('\0');
    }
    // Replaces the last text; nothing when the list is empty.
    void setLast(std::string_view text) {
        if (empty()) return;
        pop_back();
        push_back(text);
    }
    void pop_back() {
        ends_.pop_back();
        bytes_.resize(ends_.empty() ? 0 : ends_.back() + 1);
    }
    void clear() {
        bytes_.clear();
        ends_.clear();
    }
    // Empties the list and gives its memory back.
    void release() {
        std::string().swap(bytes_);
        std::vector<std::size_t>().swap(ends_);
    }
    // Appends every text of other, then empties other.
    void takeAll(TextList& other) {
        for (std::size_t i = 0; i < other.size(); ++i) push_back(other[i]);
        other.clear();
    }

  private:
    std::string bytes_;              // the texts, each followed by a NUL
    std::vector<std::size_t> ends_;  // where each text ends (the offset of its NUL)
};

}  // namespace ipdr
