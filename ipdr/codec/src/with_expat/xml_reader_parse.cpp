// The XML reader's whole-document parse: expat driven in chunks, results copied into the
// caller's header and the document context.
#include <expat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ipdr/conversions.h"
#include "ipdr/xml_reader.h"
#include "xml_parse_state.h"

namespace {

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

struct StateDeleter {
    void operator()(XMLParseState* state) const { freeXMLParseState(state); }
};
using StatePtr = std::unique_ptr<XMLParseState, StateDeleter>;

// IPDR documents carry no document type declaration; one could define entities.
void XMLCALL refuseDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& state = *static_cast<XMLParseState*>(userData);
    if (!state.failed) {
        state.failed = true;
        state.errorCode = ipdr::detail::kXmlLimitCode;
    }
    XML_StopParser(state.parser, XML_FALSE);
}

int failWith(int code, int* errorCode) {
    *errorCode = code;
    return 2;
}

// Feeds the whole stream to the parser. 0, or 2 with the code.
int runParser(IPDRCommonParameters* ctx, XMLParseState& state, int* errorCode) {
    std::vector<char> chunk(ipdr::detail::kXmlChunkBytes);
    std::int64_t total = 0;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), ctx->StreamHandle);
        if (std::ferror(ctx->StreamHandle)) return failWith(121, errorCode);
        total += static_cast<std::int64_t>(got);
        if (total > ipdr::detail::kMaxXmlDocumentBytes) {
            return failWith(ipdr::detail::kXmlLimitCode, errorCode);
        }
        const bool last = std::feof(ctx->StreamHandle) != 0;
        if (XML_Parse(state.parser, chunk.data(), static_cast<int>(got), last ? 1 : 0) !=
            XML_STATUS_OK) {
            if (state.failed) return failWith(state.errorCode, errorCode);
            return failWith(200 + static_cast<int>(XML_GetErrorCode(state.parser)), errorCode);
        }
        if (state.failed) return failWith(state.errorCode, errorCode);
        if (last) return 0;
    }
}

// Copies the header read into the caller's header. 0, or 2 with the code.
int copyHeader(XMLParseState& state, IPDRHeader* header, int* errorCode) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    const std::string& location = state.schemaLocation;
    while (pos < location.size()) {
        const std::size_t start = location.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        const std::size_t end = location.find(' ', start);
        pieces.push_back(location.substr(start, end == std::string::npos ? end : end - start));
        pos = end == std::string::npos ? location.size() : end;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const int result =
            i % 2 == 0
                ? appendListSchemaNameSpace(&header->schemaNameSpace, pieces[i].c_str())
                : appendListServiceDefinitionURI(&header->serviceDefinitionURI, pieces[i].c_str());
        if (result != 0) return failWith(61, errorCode);
    }
    for (const std::string& uri : state.serviceDefinitionURIs) {
        if (appendListServiceDefinitionURI(&header->serviceDefinitionURI, uri.c_str()) != 0) {
            return failWith(61, errorCode);
        }
    }
    if (state.nameSpaces.empty()) state.nameSpaces.emplace_back("", state.defaultNameSpace);
    for (const auto& [id, uri] : state.nameSpaces) {
        if (appendListNameSpaceInfo(&header->nameSpaceInfo, id.c_str(), uri.c_str()) != 0) {
            return failWith(61, errorCode);
        }
    }
    header->majorVersion = state.majorVersion;
    header->minorVersion = state.minorVersion;
    header->startTime = state.startTime;
    if (state.recorderInfo) header->ipdrRecorderInfo = *state.recorderInfo;
    if (!state.docId) return failWith(127, errorCode);
    header->docId = *state.docId;
    header->defaultNameSpaceURI = state.defaultNameSpace;
    return 0;
}

}  // namespace

int parseIPDRXMLDocument(IPDRCommonParameters* ctx, IPDRHeader* header, int* errorCode) {
    if (ctx == nullptr || header == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    ParserPtr parser(XML_ParserCreate(nullptr));
    if (!parser) return failWith(123, errorCode);
    StatePtr state(newXMLParseState(ctx));
    state->parser = parser.get();
    XML_SetElementHandler(parser.get(), IPDRXMLStartElementHandler, IPDRXMLEndElementHandler);
    XML_SetCharacterDataHandler(parser.get(), IPDRXMLCharacterDataHandler);
    XML_SetStartDoctypeDeclHandler(parser.get(), refuseDoctype);
    if (ctx->StreamHandle == nullptr) return failWith(120, errorCode);
    XML_SetUserData(parser.get(), state.get());

    if (runParser(ctx, *state, errorCode) != 0) return 2;
    if (copyHeader(*state, header, errorCode) != 0) return 2;
    // The document tells the version when the context does not know it yet.
    if (ctx->version.empty() && !state->documentVersion.empty()) {
        ctx->version = state->documentVersion;
    }
    ListXMLFNFData** tail = &ctx->XMLRecordList;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = state->records;
    state->records = nullptr;
    if (ctx->pDocEnd == nullptr) ctx->pDocEnd = newDocEnd();
    if (ctx->pDocEnd == nullptr) return failWith(61, errorCode);
    ctx->pDocEnd->count = state->count;
    ctx->pDocEnd->endTime = state->endTime;
    return 0;
}

void ipdr::detail::stopXmlParse(XMLParseState& state) {
    if (state.parser != nullptr) XML_StopParser(state.parser, XML_FALSE);
}
