// Formatting into newly allocated strings.
#include <cstdarg>
#include <cstdio>

#include "phonecore/uglib.h"
#include "sipcore/alloc.h"

// Tries a 100-byte buffer first and, when the text does not fit, grows it to the reported length
// plus the terminator and formats again: 150 characters lead to 151 bytes and a second pass.
extern "C" char* ug_strdup_vprintf(const char* format, va_list args) {
    std::size_t size = 100;
    char* text = static_cast<char*>(sipc_mem_alloc(size));
    while (text) {
        va_list pass;
        // vsnprintf consumes its list, so each pass needs a fresh copy.
        va_copy(pass, args);
        const int wanted = std::vsnprintf(text, size, format, pass);
        va_end(pass);
        if (wanted >= 0 && static_cast<std::size_t>(wanted) < size) return text;
        size = wanted < 0 ? size * 2 : static_cast<std::size_t>(wanted) + 1;
        char* grown = static_cast<char*>(sipc_mem_realloc(text, size));
        // A failed realloc leaves the old block allocated; the null then ends the loop.
        if (!grown) sipc_mem_release(text);
        text = grown;
    }
    return nullptr;
}

extern "C" char* ug_strdup_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = ug_strdup_vprintf(format, args);
    va_end(args);
    return text;
}
