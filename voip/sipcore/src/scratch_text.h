// A NUL-terminated copy of a stretch of text for the length of one parse step: on the
// stack when it fits in N bytes, through the allocation hooks otherwise. The copy is
// followed by two terminators, so a reader may look one byte past the first.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "sipcore/alloc.h"

namespace sipc_detail {

template <std::size_t N>
class BasicScratchText {
  public:
    explicit BasicScratchText(std::string_view text) {
        text_ = text.size() + 2 <= N ? local_ : static_cast<char*>(sipc_mem_alloc(text.size() + 2));
        if (text_ == nullptr) return;
        if (!text.empty()) std::memcpy(text_, text.data(), text.size());
        text_[text.size()] = text_[text.size() + 1] = '\0';
    }
    ~BasicScratchText() {
        if (text_ != local_) sipc_mem_release(text_);
    }
    BasicScratchText(const BasicScratchText&) = delete;
    BasicScratchText& operator=(const BasicScratchText&) = delete;

    // The copy, or null when memory ran out.
    char* get() { return text_; }

  private:
    char local_[N];
    char* text_;
};

using ScratchText = BasicScratchText<256>;

}  // namespace sipc_detail
