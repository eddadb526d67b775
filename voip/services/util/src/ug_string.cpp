// The growable text buffer and the string-vector release.
#include <cstring>

#include "phonecore/uglib.h"
#include "sipcore/alloc.h"

namespace {
// Keeps a counted text in a block separate from its record, so the text may hold zero bytes and
// can outlive the record. Appending a character or a text goes through ug_string_append_len, which
// alone grows the block and moves the terminator.
constexpr std::size_t kEmptySize = 40;
}  // namespace

extern "C" ug_string* ug_string_new(const char* text) {
    auto* buffer = static_cast<ug_string*>(sipc_mem_alloc(sizeof(ug_string)));
    if (!buffer) return nullptr;
    buffer->len = text ? std::strlen(text) : 0;
    buffer->allocated_len = text ? buffer->len + 1 : kEmptySize;
    buffer->str = static_cast<char*>(sipc_mem_alloc(buffer->allocated_len));
    if (!buffer->str) {
        sipc_mem_release(buffer);
        return nullptr;
    }
    if (text) std::memcpy(buffer->str, text, buffer->len);
    buffer->str[buffer->len] = '\0';
    return buffer;
}

extern "C" ug_string* ug_string_append_len(ug_string* buffer, const char* bytes,
                                           std::size_t count) {
    if (!buffer || (!bytes && count > 0)) return buffer;
    // Equality already means full, because the terminator needs a byte of its own. Adding the
    // whole count to the old size keeps it above the new length: an empty 40-byte buffer given 40
    // characters grows to 80.
    if (buffer->len + count >= buffer->allocated_len) {
        const std::size_t size = buffer->allocated_len + count;
        char* grown = static_cast<char*>(sipc_mem_realloc(buffer->str, size));
        if (!grown) return buffer;
        buffer->str = grown;
        buffer->allocated_len = size;
    }
    if (count > 0) std::memcpy(buffer->str + buffer->len, bytes, count);
    buffer->len += count;
    buffer->str[buffer->len] = '\0';
    return buffer;
}

extern "C" ug_string* ug_string_append(ug_string* buffer, const char* text) {
    return text ? ug_string_append_len(buffer, text, std::strlen(text)) : buffer;
}

extern "C" ug_string* ug_string_append_c(ug_string* buffer, char c) {
    return ug_string_append_len(buffer, &c, 1);
}

extern "C" char* ug_string_free(ug_string* buffer, int free_text) {
    if (!buffer) return nullptr;
    // Fetched first, since the record holding the pointer is released next.
    char* text = buffer->str;
    sipc_mem_release(buffer);
    if (!free_text) return text;
    sipc_mem_release(text);
    return nullptr;
}

extern "C" void ug_strfreev(char** vector) {
    if (!vector) return;
    for (char** text = vector; *text; ++text) sipc_mem_release(*text);
}
