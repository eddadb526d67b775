// The state of one parse of an XML IPDR document, and the limits that outside documents meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ipdr/context.h"

namespace ipdr::detail {

// Texts and names longer than a value buffer holds (999 bytes) are refused.
constexpr std::size_t kMaxXmlTextBytes = 999;
// A document read from a stream that cannot be read twice is held in memory whole until its
// records are read: larger ones are refused.
constexpr std::int64_t kMaxXmlDocumentBytes = 256 * 1024 * 1024;
// Element nesting outside records; records nest at most a structure inside a structure.
constexpr std::size_t kMaxXmlElementDepth = 64;
// Bytes read from the stream per parser call.
constexpr std::size_t kXmlChunkBytes = 64 * 1024;
// "Parsing Error": a limit above was passed, or the document has a document type declaration.
constexpr int kXmlLimitCode = 43;
// "Mismatch in Version": the document's version is not the one the context expects.
constexpr int kXmlVersionMismatchCode = 40;

// What an open element is, by where it stands.
enum class XmlFrameKind {
    kOutside,     // not inside a record (document root, document end, strays)
    kRecord,      // an IPDR record element
    kIgnored,     // IPDRCreationTime and seqNum, and anything inside them
    kAttribute,   // a child of a record: a value, or a structure when it has children
    kMember,      // a child of a structure: a member value, or an inner structure
    kInnerMember  // a child of an inner structure: a member value
};

struct XmlFrame {
    std::string name;
    std::string text;
    XmlFrameKind kind;
    bool hasChildren;
};

}  // namespace ipdr::detail

// expat's parser (the pointer type it calls XML_Parser).
struct XML_ParserStruct;

struct XMLParseState {
    XMLParseState() = default;
    // The tail links point into the state itself.
    XMLParseState(const XMLParseState&) = delete;
    XMLParseState& operator=(const XMLParseState&) = delete;

    IPDRCommonParameters* ctx = nullptr;
    XML_ParserStruct* parser = nullptr;
    bool ownsParser = false;  // released with the state

    // How the parse runs. A checking parse (`building` false) goes through the whole document
    // and keeps no record; a building parse queues the records, and with `oneRecordAtATime`
    // stops after each one until it is asked to go on. A `quiet` parse prints nothing (the
    // document was checked before).
    bool building = true;
    bool oneRecordAtATime = false;
    bool quiet = false;
    // Where the reading of the stream stands.
    std::int64_t bytesRead = 0;
    bool lastChunkFed = false;
    bool suspended = false;
    bool finished = false;
    std::string expectedVersion;
    std::string documentVersion;  // "3.1" or "3.5" when the document gave one of them

    // Header as read.
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    std::optional<std::string> recorderInfo;
    std::optional<std::string> docId;
    std::int64_t startTime = 0;
    std::string defaultNameSpace;
    std::vector<std::pair<std::string, std::string>> nameSpaces;  // (ID, URI)
    std::vector<std::string> serviceDefinitionURIs;               // noNamespaceSchemaLocation
    std::string schemaLocation;

    // Document end as read.
    int32_t count = 0;
    std::int64_t endTime = 0;

    // Open elements, innermost last; the name of the element whose start tag came before
    // the last one.
    std::vector<ipdr::detail::XmlFrame> stack;
    std::string currentElement;
    std::string previousElement;

    // The record being read. The tail links point at the NULL link that ends each list, so
    // appending never walks a list.
    std::string recordType;
    ListAttributeDescriptor* descriptors = nullptr;
    ListAttributeDescriptor** descriptorsTail = &descriptors;
    ListAttributeDescriptor* innerDescriptors = nullptr;
    ListAttributeDescriptor** innerDescriptorsTail = &innerDescriptors;
    IPDRDataNode* values = nullptr;
    IPDRDataNode** valuesTail = &values;
    StructureMemberNode* members = nullptr;
    StructureMemberNode* lastMember = nullptr;
    // The NULL link that ends the element list of `elementsOwner` (the last member when that
    // is the same node).
    StructureMemberNode* elementsOwner = nullptr;
    ArrayElementNode** elementsTail = nullptr;
    ListString* memberNames = nullptr;
    ListString** memberNamesTail = &memberNames;
    ListString* innerMemberNames = nullptr;
    ListString** innerMemberNamesTail = &innerMemberNames;

    // Records completed so far, in document order.
    ListXMLFNFData* records = nullptr;
    ListXMLFNFData** recordsTail = &records;

    // First failure met by a handler (the parser is stopped then).
    bool failed = false;
    int errorCode = 0;
};

namespace ipdr::detail {

// Releases the element and instance lists of the ARRAY and STRUCTURE values of `list` and
// clears their links (the value nodes themselves stay).
void releaseValueLists(IPDRDataNode* list);

// Releases a parsed record list whole, the lists its values own included.
void releaseParsedRecords(ListXMLFNFData** list);

// Stops the running parse of `state` after the current event (a handler met a failure).
void stopXmlParse(XMLParseState& state);

// Suspends the running parse of `state` after the current event, to be resumed (a record is
// handed out before the parse goes on).
void suspendXmlParse(XMLParseState& state);

// Releases the parser `state` owns, if any.
void releaseXmlParser(XMLParseState& state);

// When the context's queue is empty and the document is read a record at a time: parses on to
// the next record (or the document's end) and queues it. 0, or 2 with the code of a document
// that turns out unreadable there (it changed since it was checked, or cannot be read).
int parseNextRecord(IPDRCommonParameters* ctx, int* errorCode);

}  // namespace ipdr::detail
