// XML header writer: the prolog and the IPDRDoc start tag with the header's attributes.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ipdr/context.h"
#include "ipdr/conversions.h"
#include "ipdr/xml_writer.h"
#include "xml_write_support.h"

using ipdr::detail::escapeXml;

namespace {

constexpr const char* kSchemaInstanceUri = "http://www.w3.org/2001/XMLSchema-instance";
// "Unknown namespace prefix is present in service definition URI".
constexpr int kUnknownPrefixCode = 3;
// "Invalid Input parameter value.": a text that XML cannot carry.
constexpr int kTextNotCarriedCode = 66;

// Line 5 of the header: the schema locations, paired with the schema namespaces when the
// header has any.
std::string schemaLocationLine(const IPDRHeader& header) {
    std::string line;
    const ListServiceDefinitionURI* uri = header.serviceDefinitionURI;
    if (header.schemaNameSpace != nullptr) {
        line = "xsi:schemaLocation=\"";
        bool first = true;
        for (const ListSchemaNameSpace* ns = header.schemaNameSpace; ns != nullptr; ns = ns->next) {
            if (!first) line += ' ';
            first = false;
            line += escapeXml(ns->text);
            line += ' ';
            if (uri != nullptr) {
                line += escapeXml(uri->text);
                uri = uri->next;
            }
        }
    } else {
        line = "xsi:noNamespaceSchemaLocation=\"";
        bool first = true;
        for (; uri != nullptr; uri = uri->next) {
            if (!first) line += ' ';
            first = false;
            line += escapeXml(uri->text);
        }
    }
    line += "\" \n";
    return line;
}

// Refuses the header with `code` before anything is written: the document is unwritable. The
// header's lent lists go back to the caller when `header` is given.
int refuseHeader(IPDRCommonParameters* ctx, IPDRHeader* header, int* errorCode, int code) {
    if (header != nullptr) {
        header->nameSpaceInfo = nullptr;
        header->serviceDefinitionURI = nullptr;
    }
    ctx->DocState = UNWRITEABLE;
    *errorCode = code;
    return 2;
}

}  // namespace

int writeIPDRXMLHeaderHelper(IPDRCommonParameters* ctx, IPDRHeader* header, int* errorCode) {
    if (ctx == nullptr || header == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    std::string out = "<?xml version=\"1.0\"?>\n";
    out += "<IPDRDoc xmlns=\"" + escapeXml(header->defaultNameSpaceURI) + "\"\n";
    std::vector<std::string> prefixes{"xsi"};
    for (const ListNameSpaceInfo* ns = header->nameSpaceInfo; ns != nullptr; ns = ns->next) {
        // An entry without a prefix is the default namespace, declared by xmlns= above; a
        // prefix line without a prefix would not be XML.
        if (ns->URI == header->defaultNameSpaceURI || ns->ID.empty()) continue;
        if (!ipdr::detail::isXmlNcName(ns->ID) || ns->ID == "xmlns") {
            std::fprintf(stderr, "namespace prefix \"%s\" is no XML name\n", ns->ID.c_str());
            return refuseHeader(ctx, header, errorCode, kUnknownPrefixCode);
        }
        out += "xmlns:" + escapeXml(ns->ID) + "=\"" + escapeXml(ns->URI) + "\"\n";
        prefixes.push_back(ns->ID);
    }
    out += std::string("xmlns:xsi=\"") + kSchemaInstanceUri + "\"\n";
    out += schemaLocationLine(*header);
    // The lists were lent by the caller, who frees them.
    header->nameSpaceInfo = nullptr;
    header->serviceDefinitionURI = nullptr;
    out += "docId=\"" + escapeXml(header->docId.value_or("")) + "\"\n";

    std::string creationTime;
    const int timeResult = convLongToTimeNow(header->startTime, &creationTime, 0, errorCode);
    if (timeResult == 1) {
        errorHandler(ctx, errorCode, "writeIPDRXMLHeaderHelper");
    } else if (timeResult != 0) {
        ipdr::detail::putXmlText(ctx->StreamHandle, out);
        ctx->DocState = UNWRITEABLE;
        exceptionHandler(ctx, errorCode, "writeIPDRXMLHeaderHelper");
        return 2;
    }
    out += "creationTime=\"" + escapeXml(creationTime) + "\"\n";
    out += "IPDRRecorderInfo=\"" + escapeXml(header->ipdrRecorderInfo.value_or("")) + "\"\n";
    out += "version=\"" + std::to_string(header->majorVersion) + "." +
           std::to_string(header->minorVersion) + "\">\n";
    // A header text that XML cannot carry (invalid UTF-8, a control character) would make
    // the whole document unreadable: it is refused before anything is written.
    if (!ipdr::detail::xmlCarries(out)) {
        std::fprintf(stderr, "the document header holds a text that XML cannot carry\n");
        return refuseHeader(ctx, nullptr, errorCode, kTextNotCarriedCode);
    }
    ctx->xmlDeclaredPrefixes = std::move(prefixes);
    if (!ipdr::detail::putXmlText(ctx->StreamHandle, out)) {
        return ipdr::detail::xmlWriteFailure(ctx, errorCode);
    }
    return 0;
}
