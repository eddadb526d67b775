// The XML parser's own text for one of its error codes (reported as 200 + the code).
#pragma once

namespace ipdr::detail {

// The parser's text for its error code, or nullptr when it has none for that code (always,
// in a build without the XML parser, which then reports no parser errors at all).
const char* xmlParserErrorText(int parserCode);

}  // namespace ipdr::detail
