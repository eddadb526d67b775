// XML decoding of an IPDR document: the parse, the conversion of parsed records into FNFData,
// and their typing against the loaded schema lookups.
#pragma once

#include <cstddef>

struct IPDRCommonParameters;
struct IPDRHeader;
struct FNFData;
struct DocEnd;
struct AttributeDescriptor;
struct SchemaElement;
struct StructureMemberNode;
struct IPDRDataNode;

// State of one parse of an XML document (opaque; one per parse, never shared).
struct XMLParseState;

// Parses the document on the context's stream into `header` and pDocEnd, then checks the
// header. On success DocState becomes READABLE. Returns 0 or 2 with the code in *errorCode.
int readIPDRXMLHeaderHelper(IPDRCommonParameters* ctx, IPDRHeader* header, int* errorCode);

// The parse itself (no header checks). Returns 0 or 2; on failure no record is queued. The
// whole document is checked here; on a stream that can be read again its records are then
// parsed one at a time as readIPDRXMLRecordHelper asks for them (memory holds one record),
// on any other stream they are queued in the context's XMLRecordList at once.
int parseIPDRXMLDocument(IPDRCommonParameters* ctx, IPDRHeader* header, int* errorCode);

// Fills *record (new and empty) from the next parsed record and releases that one. When no
// record is left, frees *record and sets it to NULL. Returns 0 or 2.
int readIPDRXMLRecordHelper(IPDRCommonParameters* ctx, FNFData** record, int* errorCode);

// Copies count and endTime of the document end read by the parse. Returns 0, or 2 with 20.
int readIPDRXMLDocEndHelper(IPDRCommonParameters* ctx, DocEnd* docEnd, int* errorCode);

// expat callbacks; `userData` is the XMLParseState of the running parse.
void IPDRXMLStartElementHandler(void* userData, const char* name, const char** attributes);
void IPDRXMLCharacterDataHandler(void* userData, const char* text, int length);
void IPDRXMLEndElementHandler(void* userData, const char* name);

// Makes the state of one parse (expected version taken from the context). NULL when the
// context is NULL.
XMLParseState* newXMLParseState(IPDRCommonParameters* ctx);
// Releases a parse state with everything it holds. 0, or 20 for NULL.
int freeXMLParseState(XMLParseState* state);

// 1 when the attribute name starts with "xmlns:", else 0.
int isNameSpaceAttribute(const char* attributeName);

// Copies into `buffer` (of `bufferSize` bytes, text cut to fit) the value of the first pair
// named `name` of the NULL-terminated name/value array `pairs`, or " " when none has it.
// Returns 0, or 1 with 75 for an empty array (20 for a NULL argument).
int lookupNamedValue(const char** pairs, const char* name, char* buffer, std::size_t bufferSize,
                     int* errorCode);

// Conversion of the first parsed record into the caller's FNFData (IPDR 3.5 documents).
// Without a schema lookup:
int populateAttributeDescriptor(IPDRCommonParameters* ctx, FNFData** record, int* errorCode);
int populateIPDRData(IPDRCommonParameters* ctx, FNFData** record, int* errorCode);
// Adds the definitions of the parsed structure `structure` to (*record)->definitionList_.
int populateStructureDefinitions(FNFData** record, IPDRCommonParameters* ctx,
                                 AttributeDescriptor* structure, int* errorCode);
// With a schema lookup (types, members and array sizes from the schema):
int populateListAttributeDescriptor(IPDRCommonParameters* ctx, FNFData** record, int* errorCode);
int populateListIPDRData(IPDRCommonParameters* ctx, FNFData** record, int* errorCode);
// Adds the schema's definitions of structure type `typeName` (element `element`).
int populateSchemaStructureDefinitions(FNFData** record, IPDRCommonParameters* ctx,
                                       SchemaElement* element, char* typeName, int* errorCode);

// Typing of a converted record against the loaded schema lookups.
int typeAttributeDescriptorsV31(IPDRCommonParameters* ctx, FNFData* record, int* errorCode);
int typeAttributeDescriptorsV35(IPDRCommonParameters* ctx, FNFData* record, int* errorCode);
int typeIPDRDataV31(FNFData* record, int* errorCode);
int typeIPDRDataV35(FNFData* record, int* errorCode);
// Appends to *members the typed members of the first instance of the record's first
// structure value, laid out by structure type `typeName` (cut in place after its ':').
int typeStructureInstance(char* typeName, FNFData* record, StructureMemberNode** members,
                          int* errorCode);
// Appends to *values the typed array value of the record's value at the position of
// `descriptor` in its attributeList_.
int typeArrayValue(AttributeDescriptor* descriptor, FNFData* record, IPDRDataNode** values,
                   int* errorCode);
