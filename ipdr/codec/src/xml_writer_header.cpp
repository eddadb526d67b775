// XML header writer: the prolog and the IPDRDoc start tag with the header's attributes.
#include <string>

#include "ipdr/context.h"
#include "ipdr/conversions.h"
#include "ipdr/xml_writer.h"
#include "xml_write_support.h"

using ipdr::detail::escapeXml;

namespace {

constexpr const char* kSchemaInstanceUri = "http://www.w3.org/2001/XMLSchema-instance";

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

}  // namespace

int writeIPDRXMLHeaderHelper(IPDRCommonParameters* ctx, IPDRHeader* header, int* errorCode) {
    if (ctx == nullptr || header == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    std::string out = "<?xml version=\"1.0\"?>\n";
    out += "<IPDRDoc xmlns=\"" + escapeXml(header->defaultNameSpaceURI) + "\"\n";
    for (const ListNameSpaceInfo* ns = header->nameSpaceInfo; ns != nullptr; ns = ns->next) {
        // An entry without a prefix is the default namespace, declared by xmlns= above; a
        // prefix line without a prefix would not be XML.
        if (ns->URI == header->defaultNameSpaceURI || ns->ID.empty()) continue;
        out += "xmlns:" + escapeXml(ns->ID) + "=\"" + escapeXml(ns->URI) + "\"\n";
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
    if (!ipdr::detail::putXmlText(ctx->StreamHandle, out)) {
        return ipdr::detail::xmlWriteFailure(ctx, errorCode);
    }
    return 0;
}
