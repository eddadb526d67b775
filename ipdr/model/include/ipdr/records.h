// IPDR records: attribute descriptors, service types, records, stream elements, header and text
// lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ipdr/values.h"

// ---- Text lists (each node owns a copy of its text) ----

struct ListString {
    std::string text;
    ListString* next;
};

struct ListServiceDefinitionURI {
    std::string text;
    ListServiceDefinitionURI* next;
};

struct ListSchemaNameSpace {
    std::string text;
    ListSchemaNameSpace* next;
};

// One namespace: its URI and its prefix.
struct NameSpaceInfo {
    std::string URI;
    std::string ID;
};

struct ListNameSpaceInfo {
    std::string URI;
    std::string ID;
    ListNameSpaceInfo* next;
};

// ---- Records ----

struct ListAttributeDescriptor;

// One attribute of a service type or record.
struct AttributeDescriptor {
    std::string attributeName;
    std::string attributeType;
    std::string attributeClass;
    std::string derivedType;
    std::string schemaType;
    int32_t noOfElements;  // 0 scalar, n array of n values, -1 unbounded
    ListString* memberNameList;
    ListString* memberClassList;
    ListString* memberSizeList;
};

struct ListAttributeDescriptor {
    AttributeDescriptor* pAttributeDescriptor;
    ListAttributeDescriptor* next;
};

// One service type read from a service-definition schema.
struct FNFType {
    std::string serviceType_;
    ListAttributeDescriptor* attributeList_;
    ListAttributeDescriptor* definitionList_;
};

// One record to write or one record read.
struct FNFData {
    std::string typeName_;
    ListAttributeDescriptor* attributeList_;
    ListAttributeDescriptor* definitionList_;
    IPDRDataNode* dataList_;
};

// One record parsed from an XML document, before its values are typed.
struct XMLFNFData {
    std::string typeName_;
    ListAttributeDescriptor* attributeList_;
    ListAttributeDescriptor* definitionList_;
    IPDRDataNode* dataList_;
};

struct ListXMLFNFData {
    XMLFNFData* pXMLFNFData;
    ListXMLFNFData* next;
};

// A record type announced in an XDR document.
struct RecordDescriptor {
    int32_t descriptorID_;
    std::string typeName_;
    ListAttributeDescriptor* attributeList_;
    ListAttributeDescriptor* definitionList_;
};

// One record of an XDR document.
struct IPDRRecord {
    int32_t descriptorID_;
    FNFData* fnfData_;
};

// The end of a document.
struct DocEnd {
    int32_t count;
    int64_t endTime;  // milliseconds
};

// Discriminators of XDR stream elements.
constexpr int32_t IPDR_RECORD_DESCRIPTOR = 1;
constexpr int32_t IPDR_RECORD = 2;
constexpr int32_t IPDR_DOC_END = 3;

// The member of a stream element body; kind_ of the body tells which one is set.
union IPDRStreamElementMember {
    RecordDescriptor* pRecordDescriptor;
    IPDRRecord* pIPDRRecord;
    DocEnd* pDocEnd;
};

struct IPDRStreamElementBody {
    IPDRStreamElementMember member_;
    int32_t kind_;  // 1, 2, 3, or 0 when the body holds nothing
};

// One element of an XDR document stream.
struct IPDRStreamElement {
    int32_t descriminator_;
    IPDRStreamElementBody* body_;
};

// The document header. ipdrRecorderInfo and docId are absent (nullopt) until set.
struct IPDRHeader {
    int32_t majorVersion;
    int32_t minorVersion;
    std::optional<std::string> ipdrRecorderInfo;
    int64_t startTime;
    std::string defaultNameSpaceURI;
    ListNameSpaceInfo* nameSpaceInfo;
    ListServiceDefinitionURI* serviceDefinitionURI;
    std::optional<std::string> docId;
    ListSchemaNameSpace* schemaNameSpace;
};

// ---- String lists (result 2 where other lists give 20 or 61) ----

// Appends a copy of the text. 0; 2 for a missing address or text.
int appendListString(ListString** list, const char* text);
// Inserts a copy of the text at the head. 0; 2 for a missing address or text.
int addListString(ListString** list, const char* text);
// Number of nodes; 2 for an empty list.
int countListString(ListString* list);
// Copies the text at the 1-based position into out. 0; 2 (out untouched) when out of range.
int getListString(ListString* list, int position, std::string& out);
// Removes the node at the 1-based position; out-of-range positions change nothing. 0.
int deleteListString(ListString** list, int position);
// Releases every node. 0; 2 for a missing address.
int freeListString(ListString** list);
// 0 for a non-empty list (prints nothing); -1 with a notice for an empty list.
int printListString(ListString* list);

// ---- Service-definition URI and schema-namespace lists ----

int appendListServiceDefinitionURI(ListServiceDefinitionURI** list, const char* text);
int addListServiceDefinitionURI(ListServiceDefinitionURI** list, const char* text);
int countListServiceDefinitionURI(ListServiceDefinitionURI* list);  // 20 for an empty list
int freeListServiceDefinitionURI(ListServiceDefinitionURI** list);
int printListServiceDefinitionURI(ListServiceDefinitionURI* list);  // 75 for an empty list

int appendListSchemaNameSpace(ListSchemaNameSpace** list, const char* text);
int addListSchemaNameSpace(ListSchemaNameSpace** list, const char* text);
int countListSchemaNameSpace(ListSchemaNameSpace* list);  // 20 for an empty list
int freeListSchemaNameSpace(ListSchemaNameSpace** list);
int printListSchemaNameSpace(ListSchemaNameSpace* list);  // 75 for an empty list
// A single node holding an empty text.
ListSchemaNameSpace* newSchemaNameSpace();

// ---- NameSpaceInfo lists (note the opposite argument orders) ----

int appendListNameSpaceInfo(ListNameSpaceInfo** list, const char* ID, const char* URI);
int addListNameSpaceInfo(ListNameSpaceInfo** list, const char* URI, const char* ID);
int countListNameSpaceInfo(ListNameSpaceInfo* list);  // 20 for an empty list
int freeListNameSpaceInfo(ListNameSpaceInfo** list);
int printListNameSpaceInfo(ListNameSpaceInfo* list);  // 75 for an empty list

// ---- AttributeDescriptor lists ----

// Appends a descriptor made of copies (member lists copied text by text).
// 0; 20 for a missing address, name, type, class or derived type; 61 out of memory.
int appendListAttributeDescriptor(ListAttributeDescriptor** list, const char* attributeName,
                                  const char* attributeType, const char* attributeClass,
                                  const char* derivedType, const char* schemaType,
                                  ListString* memberNameList, ListString* memberClassList,
                                  ListString* memberSizeList, int noOfElements);
int countListAttributeDescriptor(ListAttributeDescriptor* list);  // 20 for an empty list
int freeListAttributeDescriptor(ListAttributeDescriptor** list);
// Removes the node at the 1-based position; out-of-range positions change nothing. 0.
int deleteListAttributeDescriptor(ListAttributeDescriptor** list, int position);
int printListAttributeDescriptor(ListAttributeDescriptor* list);  // 75 for an empty list
// 0 when the first descriptor of the name is "Optional", 1 for another class, 2 when absent,
// 75 for an empty list.
int checkAttributeMandatory(const char* attributeName, ListAttributeDescriptor* list);

// ---- XMLFNFData lists ----

// 20 when any argument is missing, else addListXMLFNFData at the end of the list.
int appendListXMLFNFData(ListXMLFNFData** list, const char* typeName,
                         ListAttributeDescriptor* attributeList, IPDRDataNode* dataList);
// Inserts a new record made of copies (array and structure values share their lists).
int addListXMLFNFData(ListXMLFNFData** list, const char* typeName,
                      ListAttributeDescriptor* attributeList, IPDRDataNode* dataList);
// Releases the first record whole; the list then starts at the second. 0; 20 for a missing
// address; 75 for an empty list.
int popListXMLFNFData(ListXMLFNFData** list);
int countListXMLFNFData(ListXMLFNFData* list);  // 20 for an empty list
int freeListXMLFNFData(ListXMLFNFData** list);
int printListXMLFNFData(ListXMLFNFData* list);  // 75 for an empty list

// ---- Records: constructors (NULL when memory runs out), destructors, printers ----

AttributeDescriptor* newAttributeDescriptor();
int freeAttributeDescriptor(AttributeDescriptor* descriptor);
int printAttributeDescriptor(AttributeDescriptor* descriptor);

FNFType* newFNFType();
int freeFNFType(FNFType* type);
int printFNFType(FNFType* type);

FNFData* newFNFData();
// Releases both descriptor lists and the value list (freeListIPDRData) with the record.
int freeFNFData(FNFData* data);
int printFNFData(FNFData* data);

XMLFNFData* newXMLFNFData();
// Releases the record's text and lists but not the record. A parsed record owns the element and
// instance lists of its ARRAY and STRUCTURE values: they are released too (also by
// popListXMLFNFData and freeListXMLFNFData).
int clearXMLFNFData(XMLFNFData* data);
int printXMLFNFData(XMLFNFData* data);

RecordDescriptor* newRecordDescriptor();
int freeRecordDescriptor(RecordDescriptor* descriptor);
int printRecordDescriptor(RecordDescriptor* descriptor);

IPDRRecord* newIPDRRecord();
int freeIPDRRecord(IPDRRecord* record);
int printIPDRRecord(IPDRRecord* record);

IPDRStreamElement* newIPDRStreamElement(int descriminator);
int freeIPDRStreamElement(IPDRStreamElement* element);
int printIPDRStreamElement(IPDRStreamElement* element);

IPDRStreamElementBody* newIPDRStreamElementBody(int descriminator);
int freeIPDRStreamElementBody(IPDRStreamElementBody* body);
int printIPDRStreamElementBody(IPDRStreamElementBody* body);

DocEnd* newDocEnd();
int freeDocEnd(DocEnd* docEnd);
int printDocEnd(DocEnd* docEnd);

IPDRHeader* newIPDRHeader();
// Releases the texts, the nameSpaceInfo and serviceDefinitionURI lists it still holds and the
// record; the schemaNameSpace list stays with its filler.
int freeIPDRHeader(IPDRHeader* header);
int printIPDRHeader(IPDRHeader* header);

NameSpaceInfo* newNameSpaceInfo();
// Releases both texts, not the record.
int clearNameSpaceInfo(NameSpaceInfo* info);
int printNameSpaceInfo(NameSpaceInfo* info);

// ---- Setters: 20 for a missing record, else 0; a missing text is stored as "<null>" ----

int setAttributeDescriptor(AttributeDescriptor* descriptor, const char* attributeName,
                           const char* attributeType, const char* attributeClass,
                           const char* derivedType);
// The list is handed over: it becomes the record's attributeList_.
int setFNFType(FNFType* type, const char* serviceType, ListAttributeDescriptor* attributeList);
// Both lists are handed over to the record.
int setRecordDescriptor(RecordDescriptor* descriptor, int descriptorID, const char* typeName,
                        ListAttributeDescriptor* attributeList,
                        ListAttributeDescriptor* definitionList);
// Both lists are handed over to the header.
int setIPDRHeader(IPDRHeader* header, int majorVersion, const char* ipdrRecorderInfo,
                  int64_t startTime, const char* defaultNameSpaceURI, const char* docId,
                  ListNameSpaceInfo* nameSpaceInfo, ListServiceDefinitionURI* serviceDefinitionURI);
int setNameSpaceInfo(NameSpaceInfo* info, const char* URI, const char* ID);
