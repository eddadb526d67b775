// Temporary until the phone core's library is on main: its number formatter.
#include <cstdio>

#include "sipcore/alloc.h"

extern "C" char* sdp_handler_int_to_str(int value) {
    auto* text = static_cast<char*>(sipc_mem_alloc(16));
    if (text != nullptr) std::snprintf(text, 16, "%i", value);
    return text;
}
