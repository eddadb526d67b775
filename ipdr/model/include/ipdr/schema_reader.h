// Service-type schema reader: turns a chain of service-definition XML Schema files into an
// FNFType (service type name and attribute descriptors) for building records.
#pragma once

#include <expat.h>

#include <optional>
#include <string>

#include "ipdr/records.h"
#include "ipdr/text_list.h"

// Reader state of one generateSchemaDescriptor call; reset at the start of every file except
// `base` (a file without extension base keeps the base of the file before it).
struct SchemaDescriptorState {
    FNFType* fileType;  // the complexType name and the descriptors of the current file
    ListAttributeDescriptor** attributeTail;  // where fileType's next descriptor goes

    // Declarations and top-level references, by position.
    ipdr::TextList nameList;
    ipdr::TextList typeList;
    ipdr::TextList schemaTypeList;
    ipdr::TextList classList;
    ipdr::TextList referenceList;
    ipdr::TextList sizeList;

    // References met inside a structure type, waiting for the end of the type.
    ipdr::TextList pendingMemberClasses;
    ipdr::TextList pendingMemberReferences;
    ipdr::TextList pendingMemberSizes;

    // Members collected at the end of a structure type, taken over by the next descriptor.
    ipdr::TextList memberNames;
    ipdr::TextList memberClasses;
    ipdr::TextList memberSizes;

    std::string targetNamespace;
    std::optional<std::string> prefix;  // the prefix bound to targetNamespace, if any
    std::string schemaLocation;         // last include or import of the file
    std::optional<std::string> base;    // extension base (kept across files)

    bool pendingName;
    bool buildOnEnd;
    bool inStructure;
    bool sawComplexContent;
};

// Reads the chain of schema files that starts at schemaPath into serviceType (made by
// newFNFType) and appends one (prefix, target namespace) pair per file that binds a prefix to
// its target namespace. 0, or 2 with *errorCode: 61, 110 (a file cannot be opened or is not a
// regular file, or an empty next path), 106, 108, 109 (the chain returns to a file already read
// or is longer than the reader's bound), 200 + expat's code.
int generateSchemaDescriptor(const char* schemaPath, FNFType* serviceType,
                             ListNameSpaceInfo** nameSpaces, int* errorCode);

// The same chain walk for a NULL-terminated selection of optional attribute names: the
// attribute list keeps the mandatory descriptors and the selected optional ones. 0, or 2 with
// 20 (no serviceType), 6 (empty path), 121 (a file with descriptors but no prefix) or the
// codes of generateSchemaDescriptor.
int generateSelectedSchemaDescriptor(const char* schemaPath, FNFType* serviceType,
                                     const char* const* selection, int* errorCode);

// Sets serviceType's attributeList_ to copies of the collected descriptors that are
// "Mandatory", or "Optional" and named in the selection, and its definitionList_ to copies of
// all of them. 0; 20 for a missing argument; 61 out of memory.
int selectAttributeDescriptors(FNFType* serviceType, ListAttributeDescriptor* collected,
                               const char* const* selection);

// Opens and parses one schema file into the state (which it resets first). 0 or 2.
int parseSchemaDescriptorFile(const char* path, SchemaDescriptorState* state, int* errorCode);

// Expat handlers; the user data is the SchemaDescriptorState.
void XMLCALL schemaDescriptorStartElement(void* userData, const XML_Char* name,
                                          const XML_Char** attributes);
void XMLCALL schemaDescriptorEndElement(void* userData, const XML_Char* name);

// 1 for the XML Schema type names that map directly to an IPDR type, else 0.
int isPrimitiveSchemaType(const char* name);
// Derived type map: a known derived name gives its base name in *base and keeps *derived;
// any other name sets both to "string".
void mapDerivedSchemaType(std::string* base, std::string* derived);
// Rewrites a schema type name into its IPDR type name; unknown names stay as they are.
void convSchemaTypeToAttributeType(std::string* name);

// A new, reset reader state; NULL when memory runs out.
SchemaDescriptorState* newSchemaDescriptorState();
// Per-file reset (keeps base). 0; 20 for NULL; 61 when the new fileType cannot be made.
int resetSchemaDescriptorState(SchemaDescriptorState* state);
// Releases the state with its fileType. 0; 20 for NULL.
int freeSchemaDescriptorState(SchemaDescriptorState* state);

// Puts the whole list *from in front of *to; *from is left empty. 0; 20 for NULL addresses.
int prependListAttributeDescriptor(ListAttributeDescriptor** to, ListAttributeDescriptor** from);

namespace ipdr::detail {
// Forgets the process-wide schema version of this reader (tests and fuzzing only: the
// program itself keeps the first version for the whole process).
void resetSchemaDescriptorVersion();
}  // namespace ipdr::detail
