// Schema elements, schema lookups and the schema of a document context.
#pragma once

#include <cstdint>
#include <string>

#include "ipdr/records.h"

// What the service-definition files say about one element. A new record has no texts (empty);
// a setter given an absent text stores "<null>". An empty attributeName_ marks "not found".
struct SchemaElement {
    std::string attributeName_;  // service type "$" target namespace "$" element name
    std::string attributeType_;
    std::string complexAttributeType_;
    std::string documentation_;
    std::string derivedType_;
    std::string unit_;
    std::string reference_;
    std::string status_;
    ListString* enumerations_;
    ListString* memberNames_;
    ListString* memberClasses_;
    ListString* memberSizes_;
    int32_t optional_;      // 1 optional, 0 mandatory
    int32_t noOfElements_;  // 0 scalar, n array of at most n, -1 unbounded
};

struct ListSchemaElement {
    SchemaElement* pSchemaElement;
    ListSchemaElement* next;
};

// The elements of one service type.
struct SchemaLookup {
    std::string serviceType_;
    ListSchemaElement* elementList_;
};

struct ListSchemaLookup {
    SchemaLookup* pSchemaLookup;
    ListSchemaLookup* next;
};

// Same family as SchemaElement.
struct ComplexElement {
    std::string attributeName_;
    std::string attributeType_;
    std::string documentation_;
    std::string derivedType_;
    std::string unit_;
    std::string reference_;
    std::string status_;
    ListString* list1_;
    ListString* list2_;
    ListString* list3_;
    int32_t optional_;  // 1 in a new record
};

struct ListComplexElement {
    ComplexElement* pComplexElement;
    ListComplexElement* next;
};

struct ListEnumeration {
    std::string text;
    ListEnumeration* next;
};

// The schema state of a document context.
struct Schema {
    ListSchemaLookup* lookupList;
    ListNameSpaceInfo* nameSpaceInfo;
    int32_t loaded;  // 1 once the schemas are loaded
};

// ---- SchemaElement ----

SchemaElement* newSchemaElement();
// Copies each text ("<null>" when absent), appends copies of the list entries, sets the ints.
// 20 for a NULL record; 61 when memory runs out.
int setSchemaElement(SchemaElement* element, const char* attributeName, const char* attributeType,
                     const char* complexAttributeType, const char* documentation,
                     const char* derivedType, const char* unit, const char* reference,
                     const char* status, ListString* enumerations, ListString* memberNames,
                     ListString* memberClasses, ListString* memberSizes, int noOfElements,
                     int optional);
int freeSchemaElement(SchemaElement* element);
int printSchemaElement(SchemaElement* element);
// Inserts a copy of the record at the head of the list.
int addListSchemaElement(ListSchemaElement** list, SchemaElement* element);
// Appends a copy of the record.
int appendListSchemaElement(ListSchemaElement** list, SchemaElement* element);
int countListSchemaElement(ListSchemaElement* list);  // 20 for an empty list
int freeListSchemaElement(ListSchemaElement** list);
int printListSchemaElement(ListSchemaElement* list);  // 75 for an empty list

// ---- SchemaLookup ----

SchemaLookup* newSchemaLookup();
int freeSchemaLookup(SchemaLookup* lookup);
int printSchemaLookup(SchemaLookup* lookup);
// Inserts a copy of the lookup (service type and every element) at the head.
int addListSchemaLookup(ListSchemaLookup** list, SchemaLookup* lookup);
// Appends a copy of the lookup to the schema's lookupList.
int appendListSchemaLookup(Schema* schema, SchemaLookup* lookup);
int countListSchemaLookup(ListSchemaLookup* list);  // 20 for an empty list
int freeListSchemaLookup(ListSchemaLookup** list);
int printListSchemaLookup(ListSchemaLookup* list);  // 75 for an empty list

// ---- Schema ----

Schema* newSchema();
// Releases the namespace list, every lookup and the record. 0; 20 for NULL.
int freeSchema(Schema* schema);

// ---- Enumeration lists ----

int addListEnumeration(ListEnumeration** list, const char* text);
int appendListEnumeration(ListEnumeration** list, const char* text);
int countListEnumeration(ListEnumeration* list);  // 20 for an empty list
int freeListEnumeration(ListEnumeration** list);
int printListEnumeration(ListEnumeration* list);  // 75 for an empty list

// ---- ComplexElement ----

ComplexElement* newComplexElement();
int setComplexElement(ComplexElement* element, const char* attributeName, const char* attributeType,
                      const char* documentation, const char* derivedType, const char* unit,
                      const char* reference, const char* status, ListString* list1,
                      ListString* list2, ListString* list3, int value);
int freeComplexElement(ComplexElement* element);
int printComplexElement(ComplexElement* element);
int addListComplexElement(ListComplexElement** list, ComplexElement* element);
int appendListComplexElement(ListComplexElement** list, ComplexElement* element);
int countListComplexElement(ListComplexElement* list);  // 20 for an empty list
int freeListComplexElement(ListComplexElement** list);
int printListComplexElement(ListComplexElement* list);  // 75 for an empty list
