// The XML reader's parse: expat driven in chunks over the whole document (checked first), then
// again one record at a time; results copied into the caller's header and the context.
#include <expat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ipdr/conversions.h"
#include "ipdr/xml_reader.h"
#include "xml_parse_state.h"
#include "xml_read_support.h"

namespace {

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

// Reads and parses on until the document ends, or, in a parse that hands records out one at
// a time, until a record is queued. 0, or 2 with the code.
int parseOn(IPDRCommonParameters* ctx, XMLParseState& state, int* errorCode) {
    while (!state.finished) {
        XML_Status status;
        if (state.suspended) {
            state.suspended = false;
            status = XML_ResumeParser(state.parser);
        } else {
            // The chunk goes into the parser's own buffer, which stays valid while the parse
            // stops after a record.
            void* chunk =
                XML_GetBuffer(state.parser, static_cast<int>(ipdr::detail::kXmlChunkBytes));
            if (chunk == nullptr) return failWith(123, errorCode);
            const std::size_t got =
                std::fread(chunk, 1, ipdr::detail::kXmlChunkBytes, ctx->StreamHandle);
            if (std::ferror(ctx->StreamHandle)) return failWith(121, errorCode);
            state.bytesRead += static_cast<std::int64_t>(got);
            if (!state.oneRecordAtATime && state.building &&
                state.bytesRead > ipdr::detail::kMaxXmlDocumentBytes) {
                return failWith(ipdr::detail::kXmlLimitCode, errorCode);
            }
            state.lastChunkFed = std::feof(ctx->StreamHandle) != 0;
            status =
                XML_ParseBuffer(state.parser, static_cast<int>(got), state.lastChunkFed ? 1 : 0);
        }
        if (status == XML_STATUS_ERROR) {
            if (state.failed) return failWith(state.errorCode, errorCode);
            return failWith(200 + static_cast<int>(XML_GetErrorCode(state.parser)), errorCode);
        }
        if (state.failed) return failWith(state.errorCode, errorCode);
        if (status == XML_STATUS_SUSPENDED) {
            state.suspended = true;
            return 0;
        }
        if (state.lastChunkFed) state.finished = true;
    }
    return 0;
}

// A parser with the reader's handlers for the state (which takes it over). False without one.
bool attachParser(XMLParseState& state) {
    state.parser = XML_ParserCreate(nullptr);
    if (state.parser == nullptr) return false;
    state.ownsParser = true;
    XML_SetElementHandler(state.parser, IPDRXMLStartElementHandler, IPDRXMLEndElementHandler);
    XML_SetCharacterDataHandler(state.parser, IPDRXMLCharacterDataHandler);
    XML_SetStartDoctypeDeclHandler(state.parser, refuseDoctype);
    XML_SetUserData(state.parser, &state);
    return true;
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
    StatePtr state(newXMLParseState(ctx));
    if (!attachParser(*state)) return failWith(123, errorCode);
    if (ctx->StreamHandle == nullptr) return failWith(120, errorCode);
    // A stream that can be read twice is checked whole first (everything a reader reports of
    // the document comes here, as before), then read again a record at a time, so that memory
    // holds one record, not the document. Any other stream is held whole.
    FILE* stream = ctx->StreamHandle;
    const off_t start = ftello(stream);
    const bool twice = start >= 0 && fseeko(stream, start, SEEK_SET) == 0;
    state->building = !twice;
    if (parseOn(ctx, *state, errorCode) != 0) return 2;
    if (copyHeader(*state, header, errorCode) != 0) return 2;
    // The document tells the version when the context does not know it yet.
    if (ctx->version.empty() && !state->documentVersion.empty()) {
        ctx->version = state->documentVersion;
    }
    if (ctx->pDocEnd == nullptr) ctx->pDocEnd = newDocEnd();
    if (ctx->pDocEnd == nullptr) return failWith(61, errorCode);
    ctx->pDocEnd->count = state->count;
    ctx->pDocEnd->endTime = state->endTime;
    if (ctx->xmlParseState != nullptr && ctx->releaseXMLParseState != nullptr) {
        ctx->releaseXMLParseState(ctx->xmlParseState);
    }
    ctx->xmlParseState = nullptr;
    if (!twice) {
        ListXMLFNFData** tail = &ctx->XMLRecordList;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = state->records;
        state->records = nullptr;
        return 0;
    }
    StatePtr records(newXMLParseState(ctx));
    if (!attachParser(*records)) return failWith(123, errorCode);
    if (fseeko(stream, start, SEEK_SET) != 0) return failWith(121, errorCode);
    std::clearerr(stream);
    records->expectedVersion = state->expectedVersion;
    records->oneRecordAtATime = true;
    records->quiet = true;
    ctx->xmlParseState = records.release();
    ctx->releaseXMLParseState = freeXMLParseState;
    return 0;
}

namespace ipdr::detail {

int parseNextRecord(IPDRCommonParameters* ctx, int* errorCode) {
    XMLParseState* state = ctx->xmlParseState;
    if (state == nullptr || state->finished || firstParsedRecord(ctx) != nullptr) return 0;
    const int result = parseOn(ctx, *state, errorCode);
    // The records come over into the context's queue as they complete.
    ListXMLFNFData** tail = &ctx->XMLRecordList;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = state->records;
    state->records = nullptr;
    state->recordsTail = &state->records;
    if (result != 0 || state->finished) {
        ctx->xmlParseState = nullptr;
        freeXMLParseState(state);
    }
    return result;
}

}  // namespace ipdr::detail

void ipdr::detail::stopXmlParse(XMLParseState& state) {
    if (state.parser != nullptr) XML_StopParser(state.parser, XML_FALSE);
}

void ipdr::detail::suspendXmlParse(XMLParseState& state) {
    if (state.parser != nullptr) XML_StopParser(state.parser, XML_TRUE);
}

void ipdr::detail::releaseXmlParser(XMLParseState& state) {
    if (state.parser != nullptr) XML_ParserFree(state.parser);
    state.parser = nullptr;
    state.ownsParser = false;
}
