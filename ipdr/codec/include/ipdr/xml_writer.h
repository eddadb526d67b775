// XML encoding of an IPDR document: header, record and document-end writers, and the
// basic-type classification shared by both codecs and the export front end.
#pragma once

#include <string>
#include <string_view>

struct IPDRCommonParameters;
struct IPDRHeader;
struct FNFData;
struct DocEnd;

// Writes the XML prolog and the IPDRDoc start tag with the header's attributes. Afterwards
// the header no longer refers to its NameSpaceInfo and service-definition URI lists (they
// stay with the caller). Returns 0 or 2 with the code in *errorCode.
int writeIPDRXMLHeaderHelper(IPDRCommonParameters* ctx, IPDRHeader* header, int* errorCode);

// Writes one IPDR record element with its creation time, sequence number and values.
// Cuts a "prefix:" from schema types and sets array and structure descriptors' noOfElements
// to the count the value holds. Returns 0 or 2 with the code in *errorCode.
int writeIPDRXMLRecordHelper(IPDRCommonParameters* ctx, FNFData* record, int* errorCode);

// Writes the member lines of the first instance of the record's first structure value, laid
// out by the structure type `structureTypeName` (cut in place to the text after its first
// ':'). The record writer uses the same walk with its own cursor. Returns 0 or 2.
int writeIPDRXMLComplexRecordHelper(FNFData* record, char* structureTypeName,
                                    IPDRCommonParameters* ctx, int* errorCode);

// Writes the IPDRDoc.End element with the record count and the end time, and the closing
// IPDRDoc tag; flushes the stream so that a full disk is reported. Returns 0 or 2.
int writeIPDRXMLDocEndHelper(IPDRCommonParameters* ctx, DocEnd* docEnd, int* errorCode);

// Classifies a schema type name: 2 for NULL, "" and "type"; 1 for a basic or derived type
// name ("int", "string", "dateTimeMsec", "structure" ...); 0 for any other name, which
// callers take as the name of a structure type.
int checkForBasicType(const char* schemaType);

// Writes `text` into `out` with '&', '<', '>' and '"' replaced by their entity references
// and a carriage return by its character reference.
// `out` must hold 6 * strlen(text) + 1 bytes. Returns 0 (20 when an argument is NULL).
int escapeXMLText(const char* text, char* out);

namespace ipdr::detail {

// The escaped form of `text`, as escapeXMLText writes it.
std::string escapeXml(std::string_view text);

// True when `text` is well-formed UTF-8 of characters that XML 1.0 can carry (no control
// characters but tab, line feed and carriage return).
bool xmlCarries(std::string_view text);

// True when `name` can stand as a namespace prefix or a name without prefix: a letter, '_'
// or a non-ASCII character, then those, digits, '-' and '.'.
bool isXmlNcName(std::string_view name);

}  // namespace ipdr::detail
