// Test support for the SIP core: owned texts released through the hooks, and readable
// dumps of records.
#pragma once

#include <string>

#include "sipcore/alloc.h"
#include "sipcore/list.h"
#include "sipcore/url.h"

namespace sipc_test {

// A text owned through the allocation hooks, released at scope end.
class OwnedText {
  public:
    OwnedText() = default;
    explicit OwnedText(char* text) : text_(text) {}
    ~OwnedText() { sipc_mem_release(text_); }
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    char** out() {
        sipc_mem_release(text_);
        text_ = nullptr;
        return &text_;
    }
    const char* get() const { return text_; }
    std::string str() const { return text_ != nullptr ? text_ : "<none>"; }

  private:
    char* text_ = nullptr;
};

// "name=value;name;..." of a parameter list.
inline std::string paramsText(const sipc_list_head& list) {
    std::string out;
    for (const sipc_list_node* n = list.first; n != nullptr; n = n->next) {
        auto* p = static_cast<const sipc_param_record*>(n->element);
        if (!out.empty()) out += ';';
        out += p->name;
        if (p->value != nullptr) out += std::string("=") + p->value;
    }
    return out;
}

}  // namespace sipc_test
