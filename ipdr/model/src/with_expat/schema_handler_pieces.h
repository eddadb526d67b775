// Pieces that both schema readers' expat handlers use: name and number reading, and the
// references (extension base, included or imported file) a schema file carries.
#pragma once

#include <expat.h>

#include <optional>
#include <string>
#include <string_view>

namespace ipdr::detail {

// The value after the first ':' (the whole value when it has none).
std::string afterColon(std::string_view value);
// The same as a view into value.
std::string_view afterColonView(std::string_view value);

// Decimal reading in the manner of atol, clamped to the 32-bit range.
long clampedDecimal(const char* text);

// Notes the reference an "extension", "include" or "import" element carries in *base or
// *schemaLocation; false (nothing noted) for any other element.
bool noteSchemaReference(std::string_view element, const XML_Char** attributes,
                         std::optional<std::string>* base, std::string* schemaLocation);

}  // namespace ipdr::detail
