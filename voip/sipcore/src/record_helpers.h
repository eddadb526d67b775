// Small steps the header families share when they read text into records and copy them.
#pragma once

#include <string_view>

#include "sipcore/list.h"
#include "sipcore/text.h"
#include "sipcore/url.h"

namespace sipc_detail {

// The stretch without leading and trailing blanks, tabs, CRs and LFs.
inline std::string_view trimmed(std::string_view s) {
    while (!s.empty() && sipc_is_trim_char(s.front())) s.remove_prefix(1);
    while (!s.empty() && sipc_is_trim_char(s.back())) s.remove_suffix(1);
    return s;
}

// A new text of the stretch in *field; 0 or -4.
inline int storeText(char** field, std::string_view text) {
    *field = sipc_str_duplicate_n(text.data(), text.size());
    return *field != nullptr ? 0 : -4;
}

// A copy of an optional text; 0 (also when there is none) or -4.
inline int copyText(const char* source, char** target) {
    if (source == nullptr) return 0;
    *target = sipc_str_duplicate(source);
    return *target != nullptr ? 0 : -4;
}

inline int copyParamElement(void* element, void** copy_out) {
    sipc_param_record* copy = nullptr;
    int status = sipc_param_copy(static_cast<const sipc_param_record*>(element), &copy);
    *copy_out = copy;
    return status;
}

inline void destroyParamElement(void* element) {
    sipc_param_destroy(static_cast<sipc_param_record*>(element));
}

// sipc_param_list_append for a name and value already trimmed.
int appendParam(sipc_list_head* list, char* name, char* value);

// sipc_generic_param_parse over a stretch of text that need not be terminated.
int parseParams(sipc_list_head* list, std::string_view text);

// sipc_url_parse_text over a stretch of text that need not be terminated (not empty);
// *too_long (when given) is set when a part is longer than the record's buffer.
int parseUrl(sipc_url* url, std::string_view text, bool* too_long = nullptr);
// ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool validUrlScheme(std::string_view scheme);
// A SIP token: one or more of ALPHA / DIGIT / "-" / "." / "!" / "%" / "*" / "_" / "+" /
// "`" / "'" / "~" (methods, media types, parameter names).
bool isToken(std::string_view text);

// Appends copies of every parameter of source to target; 0 or the first copy error.
inline int copyParams(const sipc_list_head& source, sipc_list_head* target) {
    return sipc_list_copy_with(&source, target, copyParamElement, destroyParamElement);
}

}  // namespace sipc_detail
