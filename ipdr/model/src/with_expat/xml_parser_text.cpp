// The XML parser's error texts: expat's own.
#include <expat.h>

#include "xml_parser_text.h"

namespace ipdr::detail {

const char* xmlParserErrorText(int parserCode) {
    return XML_ErrorString(static_cast<enum XML_Error>(parserCode));
}

}  // namespace ipdr::detail
