// Built without an XML parser: no parser error ever occurs, so none has a text.
#include "xml_parser_text.h"

namespace ipdr::detail {

const char* xmlParserErrorText(int) {
    return nullptr;
}

}  // namespace ipdr::detail
