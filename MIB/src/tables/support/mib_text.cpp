// Text fields of rows: bounded reads, cleared writes.
#include "mib_text.h"

#include <cstring>

namespace omci_plugin {

void setText(char* field, std::size_t fieldSize, const char* text) {
    if (fieldSize == 0) return;
    std::memset(field, 0, fieldSize);
    const std::size_t length = text ? strnlen(text, fieldSize - 1) : 0;
    std::memcpy(field, text, length);
}

std::size_t textLength(const char* field, std::size_t fieldSize) {
    return fieldSize == 0 ? 0 : strnlen(field, fieldSize - 1);
}

}  // namespace omci_plugin
