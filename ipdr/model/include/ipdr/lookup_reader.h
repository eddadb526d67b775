// Schema lookup reader: reads service-definition XML Schema files into a SchemaLookup (one
// SchemaElement per declared element, with types, optional flag, sizes, enumerations,
// structure members and annotation texts) for validation and XML typing.
#pragma once

#include <expat.h>

#include <optional>
#include <string>

#include "ipdr/records.h"
#include "ipdr/schema.h"
#include "ipdr/text_list.h"

struct IPDRCommonParameters;

// Reader state of one file.
struct SchemaLookupState {
    SchemaLookup* lookup;             // the file's own lookup
    ListSchemaElement** elementTail;  // where the lookup's next element goes
    SchemaElement* current;           // the element under construction, or NULL

    // Top-level references of the service type and references inside a structure type.
    ipdr::TextList referenceList;
    ipdr::TextList classList;
    ipdr::TextList sizeList;
    ipdr::TextList nestedReferenceList;
    ipdr::TextList nestedClassList;
    ipdr::TextList nestedSizeList;

    std::string targetNamespace;
    std::optional<std::string> prefix;
    std::string schemaLocation;
    std::optional<std::string> base;

    bool nameSeen;
    bool inStructure;
    bool sawComplexContent;
    bool captureDocumentation;
    bool captureUnit;
    bool captureStatus;
    bool captureReference;
    std::string pendingDocumentation;

    XML_Parser parser;  // the parser reading the file (for the bytes after a text piece)
};

// Reads the schema files that start at schemaPath into lookup (made by newSchemaLookup);
// appends (prefix, target namespace) pairs to *nameSpaces; the first completed file of the
// process sets an empty context version. 0, or 2 with *errorCode: 105 (a file cannot be
// opened or is not a regular file, or an empty next path), 61, 133, 135, 136 (the chain
// returns to a file already read or is longer than the reader's bound), 200 + expat's code.
int generateSchemaLookup(const char* schemaPath, SchemaLookup* lookup,
                         ListNameSpaceInfo** nameSpaces, IPDRCommonParameters* context,
                         int* errorCode);

// Reads one file into the state. 0 or 2.
int parseSchemaLookupFile(const char* path, SchemaLookupState* state, IPDRCommonParameters* context,
                          int* errorCode);

// Expat handlers; the user data is the SchemaLookupState.
void XMLCALL schemaLookupStartElement(void* userData, const XML_Char* name,
                                      const XML_Char** attributes);
void XMLCALL schemaLookupEndElement(void* userData, const XML_Char* name);
void XMLCALL schemaLookupCharacterData(void* userData, const XML_Char* text, int length);

// Sets the lookup schema version to the version formatted "%1.1f", with two trace lines.
void setSchemaVersion(float version);

// 1 for the type names that need no derived-type mapping, else 0.
int isKnownLookupType(const char* name);
// Derived type map: a known derived name gives its base in *base and keeps *derived; any
// other name sets both to "string".
void mapDerivedLookupType(std::string* base, std::string* derived);
// Rewrites a type name into its IPDR type name; unknown names stay as they are.
void convLookupTypeToAttributeType(std::string* name);

// The last "/"-separated component of path.
void getFileNameFromPath(const char* path, std::string* out);
// Copies in without its leading tab characters; prints a notice when an argument is NULL.
void copyWithoutLeadingTabs(std::string* out, const char* in);
// '&' for "&amp;", '<' for "&lt;", 0 for anything else.
char convEntityToChar(const char* reference);

// A state with a new SchemaLookup; NULL when memory runs out.
SchemaLookupState* newSchemaLookupState();
// Releases the state with its lookup and current record. 0; 20 for NULL.
int freeSchemaLookupState(SchemaLookupState* state);

namespace ipdr::detail {
// Forgets the process-wide lookup schema version, version count and context-version flag
// (tests and fuzzing only).
void resetSchemaLookupVersion();
// The lookup schema version text ("", "3.1" or "3.5").
const std::string& schemaLookupVersion();
}  // namespace ipdr::detail
