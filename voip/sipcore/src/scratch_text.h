// A NUL-terminated copy of a stretch of text for the length of one parse step: on the
// stack when short, through the allocation hooks otherwise.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "sipcore/alloc.h"

namespace sipc_detail {

class ScratchText {
  public:
    explicit ScratchText(std::string_view text) {
        text_ = text.size() < sizeof local_ ? local_
                                            : static_cast<char*>(sipc_mem_alloc(text.size() + 1));
        if (text_ == nullptr) return;
        std::memcpy(text_, text.data(), text.size());
        text_[text.size()] = '\0';
    }
    ~ScratchText() {
        if (text_ != local_) sipc_mem_release(text_);
    }
    ScratchText(const ScratchText&) = delete;
    ScratchText& operator=(const ScratchText&) = delete;

    // The copy, or null when memory ran out.
    char* get() { return text_; }

  private:
    char local_[256];
    char* text_;
};

}  // namespace sipc_detail
