// A growing text buffer taken through the allocation hooks, for the formatters: pieces
// are appended, and the finished text is handed over to the caller, who releases it
// with sipc_mem_release. A failed growth is remembered and reported once at the end.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "sipcore/alloc.h"

namespace sipc_detail {

class TextBuilder {
  public:
    explicit TextBuilder(std::size_t initial = 64) { reserve(initial); }
    ~TextBuilder() { sipc_mem_release(data_); }
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    // Room for n more bytes and a terminator; false when memory ran out.
    bool reserve(std::size_t n) { return length_ + n < capacity_ || grow(n); }
    TextBuilder& append(std::string_view piece) {
        if (reserve(piece.size())) {
            if (!piece.empty()) std::memcpy(data_ + length_, piece.data(), piece.size());
            length_ += piece.size();
        }
        return *this;
    }
    TextBuilder& append(const char* text) {
        return append(std::string_view(text != nullptr ? text : ""));
    }
    TextBuilder& append(char c) {
        if (reserve(1)) data_[length_++] = c;
        return *this;
    }
    TextBuilder& appendInt(long long value) {
        char digits[24];
        int n = 0;
        bool negative = value < 0;
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                        : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (negative) digits[n++] = '-';
        if (!reserve(static_cast<std::size_t>(n))) return *this;
        while (n > 0) data_[length_++] = digits[--n];
        return *this;
    }

    bool failed() const { return failed_; }
    std::size_t length() const { return length_; }
    // The bytes so far (not terminated before release), for changes in place.
    char* data() { return data_; }
    // Hands the terminated text over (null after a failure); the builder is empty afterwards.
    char* release() {
        if (failed_) return nullptr;
        char* text = data_;
        text[length_] = '\0';
        data_ = nullptr;
        length_ = capacity_ = 0;
        return text;
    }
    // 0 with the text handed to text_out, or -4.
    int finish(char** text_out) {
        *text_out = release();
        return *text_out != nullptr ? 0 : -4;
    }

  private:
    // Doubles the buffer (or more, to fit n bytes and a terminator); a failure is kept.
    bool grow(std::size_t n) {
        if (failed_) return false;
        std::size_t grown = capacity_ * 2;
        if (grown < length_ + n + 1) grown = length_ + n + 1;
        auto* moved = static_cast<char*>(sipc_mem_realloc(data_, grown));
        if (moved == nullptr) {
            failed_ = true;
            return false;
        }
        data_ = moved;
        capacity_ = grown;
        return true;
    }

    char* data_ = nullptr;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
    bool failed_ = false;
};

}  // namespace sipc_detail
