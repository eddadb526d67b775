// The attended-transfer hint that a call target may carry: "?Replaces=" and a URL-escaped
// Replaces value, inside the angle brackets of a name-address or after a bare URI.
#include <cstring>

#include "phonecore/call_control.h"
#include "sipcore/text.h"
#include "sipcore/url.h"

namespace {

constexpr const char* kReplacesHint = "?Replaces=";

}  // namespace

int tessivo_split_replaces(char* text, char** replaces) {
    *replaces = nullptr;
    char* hint = text != nullptr ? std::strstr(text, kReplacesHint) : nullptr;
    if (hint == nullptr) return 0;
    char* value = sipc_str_duplicate(hint + std::strlen(kReplacesHint));
    *hint = '\0';
    // The cut took at least the hint's ten characters, so the bracket fits in place.
    if (std::strchr(text, '<') != nullptr) std::strcat(text, ">");
    if (value != nullptr) {
        sipc_url_unescape(value);
        if (char* end = std::strchr(value, '>')) *end = '\0';
    }
    *replaces = value;
    return 1;
}
