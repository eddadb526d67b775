// Owning handle of an expat parser.
#pragma once

#include <expat.h>

#include <memory>
#include <type_traits>

namespace ipdr::detail {

struct XmlParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using XmlParserHandle = std::unique_ptr<std::remove_pointer_t<XML_Parser>, XmlParserDeleter>;

}  // namespace ipdr::detail
