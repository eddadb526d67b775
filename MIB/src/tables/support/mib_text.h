// Text fields of rows.
//
// A text attribute of length L takes L + 1 bytes in its row and normally holds a
// zero-terminated text. A text that fills the whole width, or a row that came in damaged,
// may have no terminator, so texts are always read with their attribute length as bound.
#pragma once

#include <cstddef>
#include <string_view>

namespace omci_plugin {

// Clears all `fieldSize` bytes of a text field, then copies `text` into it (cut so that a
// terminator stays).
void setText(char* field, std::size_t fieldSize, const char* text);

template <std::size_t N>
void setText(char (&field)[N], const char* text) {
    setText(field, N, text);
}

// The number of characters of a text field's text: up to its first zero byte, at most
// the attribute length (the field size less one).
std::size_t textLength(const char* field, std::size_t fieldSize);

template <std::size_t N>
std::size_t textLength(const char (&field)[N]) {
    return textLength(field, N);
}

// The text of a text field, bounded by its attribute length.
template <std::size_t N>
std::string_view textOf(const char (&field)[N]) {
    return std::string_view(field, textLength(field, N));
}

}  // namespace omci_plugin

// printf arguments for "%.*s" that print a text field bounded by its attribute length.
#define MIB_TEXT_ARG(field) static_cast<int>(sizeof(field) - 1), (field)
