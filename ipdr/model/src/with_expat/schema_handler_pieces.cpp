// Pieces that both schema readers' expat handlers use.
#include "schema_handler_pieces.h"

#include <climits>
#include <cstdlib>

namespace ipdr::detail {

// Cuts at the first colon, so "ipdr:IPDRType" gives "IPDRType" and "a:b:c" gives "b:c"; the view
// borrows the caller's characters and must not outlive them.
std::string_view afterColonView(std::string_view value) {
    std::string_view::size_type colon = value.find(':');
    return colon == std::string_view::npos ? value : value.substr(colon + 1);
}

std::string afterColon(std::string_view value) {
    return std::string(afterColonView(value));
}

// The result fits an int, so callers can narrow it; text without leading digits gives 0, and "12x"
// gives 12.
long clampedDecimal(const char* text) {
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return value;
}

// Matches bare names, so "xsd:import" returns false. True means the element was recognised, even
// if no attribute was stored.
bool noteSchemaReference(std::string_view element, const XML_Char** attributes,
                         std::optional<std::string>* base, std::string* schemaLocation) {
    if (element == "extension") {
        if (attributes[0] && std::string_view(attributes[0]) == "base") *base = attributes[1];
    } else if (element == "include") {
        if (attributes[0] && std::string_view(attributes[0]) == "schemaLocation")
            *schemaLocation = attributes[1];
    } else if (element == "import") {
        // Steps through name and value pairs up to the null end, since another attribute may
        // precede schemaLocation.
        for (int i = 0; attributes[i]; i += 2)
            if (std::string_view(attributes[i]) == "schemaLocation")
                *schemaLocation = attributes[i + 1];
    } else {
        return false;
    }
    return true;
}

}  // namespace ipdr::detail
