// Numbers as new SDP texts.
#include <cstdio>

#include "phonecore/sdp_handler.h"
#include "sipcore/alloc.h"

extern "C" char* sdp_handler_int_to_str(int value) {
    constexpr std::size_t kSize = 16;  // "-2147483648" and its terminator fit
    char* text = static_cast<char*>(sipc_mem_alloc(kSize));
    if (text) std::snprintf(text, kSize, "%i", value);
    return text;
}
