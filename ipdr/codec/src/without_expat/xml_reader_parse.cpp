// Built without an XML parser: an XML document cannot be read; the reader fails as when its
// parser cannot be made (123), before reading a byte. Everything else of the reader stays.
#include "ipdr/xml_reader.h"
#include "xml_parse_state.h"

int parseIPDRXMLDocument(IPDRCommonParameters* ctx, IPDRHeader* header, int* errorCode) {
    if (errorCode == nullptr) return 2;
    *errorCode = ctx == nullptr || header == nullptr ? 20 : 123;
    return 2;
}

void ipdr::detail::stopXmlParse(XMLParseState&) {}
void ipdr::detail::suspendXmlParse(XMLParseState&) {}
void ipdr::detail::releaseXmlParser(XMLParseState&) {}

// No document is ever read a record at a time here: nothing to parse on.
int ipdr::detail::parseNextRecord(IPDRCommonParameters*, int*) {
    return 0;
}
