// Record line text: escape placeholders and splitting at separators.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ipdr::detail {

// Replaces only the escaped commas by their placeholder pair (other pairs are stepped over).
void encodeCommaEscapes(std::string& text);
// Turns the comma placeholder pairs back into plain commas.
void decodeCommaPlaceholders(std::string& text);
// Turns every placeholder pair back into the escaped pair it stood for.
void restoreEscapedPairs(std::string& text);
// The non-empty parts of the text between separators.
std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator);
// The parts of the text between separators that stand outside every ( ) and [ ] group.
std::vector<std::string_view> splitTopLevel(std::string_view text, char separator);
// The text between the first `open` and the last `close` after it; false when there is none.
bool enclosedText(std::string_view text, char open, char close, std::string_view* inner);

}  // namespace ipdr::detail
