// The document context, the library's error codes with their texts, and the warning and
// failure recorders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ipdr/hashtable.h"
#include "ipdr/records.h"
#include "ipdr/schema.h"

// DocType values.
constexpr int32_t XDR = 0;
constexpr int32_t XML = 1;

// DocState values.
constexpr int32_t WRITEABLE = 0;
constexpr int32_t UNWRITEABLE = 1;
constexpr int32_t READABLE = 2;
constexpr int32_t UNREADABLE = 3;

// Size of the message buffer that getErrorMessage fills (terminator included).
constexpr int IPDR_ERROR_MESSAGE_SIZE = 100;

// The record counter of a document.
struct IPDRCountPair {
    int32_t ipdrRecordCount;
    int32_t offsetValue;
};

// One warning.
struct IPDRErrorNode {
    int32_t errorCode;
    IPDRCountPair IPDRCount;
    std::string functionName;  // "<null>" when the caller passed none
    std::string errorMessage;  // the whole text of the code
    int32_t recordCount;
    int32_t errorSeverity;  // always 1
    IPDRErrorNode* next;
};

// The fatal error of a document (the last one recorded).
struct ExceptionStructure {
    int32_t errorCode;
    IPDRCountPair IPDRCount;
    std::string functionName;  // empty until a failure is recorded
    std::string errorMessage;
    int32_t recordCount;
    int32_t errorSeverity;  // 2 once recorded, 0 before
};

// The state of an XML document being read (the XML reader's own record).
struct XMLParseState;

// The context of one IPDR document.
struct IPDRCommonParameters {
    int32_t DocType;
    FILE* StreamHandle;  // owned: closed by freeIPDRCommonParameters
    std::string DocPath;
    int32_t DocState;
    IPDRCountPair IPDRCount;
    HashTable* DescriptorTable;
    Schema* pSchema;
    int32_t descriptorCount;
    IPDRErrorNode* IPDRErrorList;
    ExceptionStructure* pExceptionStructure;
    ListXMLFNFData* XMLRecordList;
    DocEnd* pDocEnd;
    std::string version;  // "3.1" or "3.5"; empty until set
    // Structure definitions learned while reading an XDR document (filled by the XDR reader).
    ListAttributeDescriptor* structureDefinitionList;
    // The namespace prefixes that the XML header declared (set by the XML header writer):
    // element names of the records may use no other.
    std::optional<std::vector<std::string>> xmlDeclaredPrefixes;
    // A number no other context of the process had, set by newIPDRCommonParameters: what a
    // writer learned about this document (its record layouts) is known by it.
    uint64_t serial;
    // The XML reader's parse of the document, open from readHeader to the document's end; the
    // reader gives its release operation with it (freeIPDRCommonParameters calls it).
    XMLParseState* xmlParseState;
    int (*releaseXMLParseState)(XMLParseState*);
};

// A new context: a new empty Schema, ExceptionStructure and DocEnd, everything else empty/0.
// NULL when memory runs out.
IPDRCommonParameters* newIPDRCommonParameters();
// Sets the given fields; the path is copied ("<null>" for NULL) and a new DescriptorTable of
// numOfBuckets chains replaces the old one. 0; 20 for a NULL context.
int populateIPDRCommonParameters(IPDRCommonParameters* context, int docType, FILE* stream,
                                 const char* docPath, int docState, int ipdrRecordCount,
                                 int numOfBuckets, int descriptorCount, IPDRErrorNode* errorList,
                                 ListXMLFNFData* xmlRecordList);
// Closes the stream and releases everything the context holds, then the context. 0; 20 for NULL.
int freeIPDRCommonParameters(IPDRCommonParameters* context);
int printIPDRCommonParameters(IPDRCommonParameters* context);

// Appends a warning with the code's text to the context's IPDRErrorList. Always 0.
int errorHandler(IPDRCommonParameters* context, int* errorCode, const char* functionName);
// Records the fatal error in the context's ExceptionStructure, replacing the earlier one.
// Always 0.
int exceptionHandler(IPDRCommonParameters* context, int* errorCode, const char* functionName);

// Writes the code's text into a buffer of IPDR_ERROR_MESSAGE_SIZE bytes; a text longer than
// the buffer (codes 22 and 47) is cut to fit. 0; 20 for a NULL argument.
int getErrorMessage(char* message, int* errorCode);
// The code's whole text. 0; 20 for a NULL code.
int getErrorMessage(std::string& message, int* errorCode);

// Appends a warning node with copies of the label and the message ("<null>" when absent).
// Always 0 (nothing is recorded when memory runs out).
int appendListIPDRError(IPDRErrorNode** list, int errorCode, IPDRCountPair count,
                        const char* functionName, const char* errorMessage, int recordCount,
                        int errorSeverity);
int countListIPDRError(IPDRErrorNode* list);  // 0 for an empty list
int printListIPDRError(IPDRErrorNode* list);
// Releases every node; the head is left empty.
void freeListIPDRError(IPDRErrorNode** list);

ExceptionStructure* newExceptionStructure();
int freeExceptionStructure(ExceptionStructure* exception);
int printExceptionStructure(ExceptionStructure* exception);
