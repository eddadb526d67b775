// Schema validation: checks a record against the schema lookups of its document context and
// finds schema elements by their attribute key (service type "$" namespace URI "$" name).
#pragma once

#include <string>

#include "ipdr/records.h"
#include "ipdr/schema.h"

struct IPDRCommonParameters;

// Checks the record's mandatory attributes, its structure members, attribute names, order and
// types against the context's lookups and copies the schema's derived types into the record's
// descriptors. 0; 1 with 53, 90, 93 or 118; 2 with 20, 61, 103, 132 or a failing step's code.
// Warnings of the mandatory and structure checks are recorded in the context.
int validateAgainstSchema(IPDRCommonParameters* context, FNFData* record, int* errorCode);

// Appends the key of every mandatory element of the first lookup of the service type.
// 0; 2 with 20 for a NULL context or service type.
int getMandatoryAttributesFromSchema(IPDRCommonParameters* context, ListString** mandatory,
                                     const char* serviceType, int* errorCode);

// Checks that the name of every key names a descriptor of the list. 0; 1 with 51 at the first
// key without one; 2 with 20 when either list is empty.
int checkForMandatoryAttrInFNFData(ListString* mandatory, ListAttributeDescriptor* attributes,
                                   int* errorCode);

// Structure members. A structure type of the schema (a lookup element with member names) is
// checked only when the record's definitionList_ defines it; names compare without "prefix:".
//
// Appends a key (the structure's service type and namespace, "$", the member name) for every
// member of class "Mandatory" of every structure type the record defines, in element order.
// 0; 2 with 20 for a NULL context, list or service type, 61 when memory runs out.
int getMandatoryAttributesFromSchemaForStructures(IPDRCommonParameters* context,
                                                  ListString** mandatory, const char* serviceType,
                                                  ListAttributeDescriptor* definitions,
                                                  int* errorCode);
// Checks that the name of every key names a definition of the record. 0; 1 with 51 at the
// first key without one; 2 with 20 when either list is empty.
int checkForMandatoryAttrInFNFDataForStructures(ListString* mandatory,
                                                ListAttributeDescriptor* definitions,
                                                int* errorCode);
// Checks every member of every structure type the record defines: it has a definition (else
// 1 with 51) whose noOfElements is within the member's maximum occurrence (else 1 with 82):
// 0 for a member without maximum, at most n for "n", anything for "-1" (unbounded).
// 0; 2 with 20 for a NULL context or service type.
int validateArraySizeForAttributesFromSchemaForStructures(IPDRCommonParameters* context,
                                                          const char* serviceType,
                                                          ListAttributeDescriptor* definitions,
                                                          int* errorCode);

// Sets *position to the 1-based place of the key in the first lookup of its service type, or
// 0 when that lookup lacks it; unchanged when no lookup has the service type.
// 0; 2 with 20 for a NULL context or key.
int getAttributePositionFromSchema(IPDRCommonParameters* context, const char* key, int* position,
                                   int* errorCode);

// Fills element (made by newSchemaElement) with copies of the schema element of the key;
// leaves it empty (no attributeName_) when there is none. 0; 2 with 20 for a NULL argument.
int getSchemElementFromAttributeName(IPDRCommonParameters* context, SchemaElement* element,
                                     const char* key, int* errorCode);

// The service type (first "$" piece) of a key. 0; 2 with 20 for NULL.
int getServiceTypeFromAttributeName(std::string* serviceType, const char* key, int* errorCode);
// The name (third "$" piece) of a key, empty when it has none. 0; 2 with 20 for NULL.
int getElementNameFromAttributeName(std::string* name, const char* key, int* errorCode);

// The attribute type, derived type or documentation of the key's schema element; the output
// is left as it was when no element has the key. 0; 2 when the element search fails.
int getSchemaAttributeType(IPDRCommonParameters* context, const char* key, std::string* type,
                           int* errorCode);
int getSchemaDerivedType(IPDRCommonParameters* context, const char* key, std::string* type,
                         int* errorCode);
int getSchemaDocumentation(IPDRCommonParameters* context, const char* key,
                           std::string* documentation, int* errorCode);
