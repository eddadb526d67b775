// The IPDR document API: write and read a document (header, records, document end) in the
// XDR or XML encoding chosen by the context's DocType.
//
// Every operation takes the document context first and an int* error code last and returns
// 0 (success), 1 (warning, recorded in the context's error list) or 2 (failure, recorded in
// the context's ExceptionStructure for the document's own steps). The caller keeps ownership
// of every argument; nothing keeps a reference to an argument after the call.
#ifndef IPDR_DOCUMENT_H
#define IPDR_DOCUMENT_H

#include <cstdint>

#include "ipdr/model.h"

// ---- Writing: writeHeader, then createFNFData + writeIPDR per record, then writeDocEnd ----

// Writes the document header. startTime is the document clock (getTime); the header carries
// it minus 8 hours, i.e. UTC. The namespace and service-definition lists are lent and stay
// with the caller; otherInfo (schema namespaces, may be empty) is copied. Needs the context's
// version "3.1" or "3.5" (set by setSchemaData); on success DocState becomes WRITEABLE.
int writeHeader(IPDRCommonParameters* context, int64_t startTime, const char* ipdrRecorderInfo,
                const char* defaultNameSpaceURI, ListNameSpaceInfo* nameSpaceInfo,
                ListServiceDefinitionURI* serviceDefinitionURI, const char* docId,
                ListSchemaNameSpace* otherInfo, int* errorCode);

// Checks the type and the values and fills `record` (new and empty) with copies of them.
// Array and structure values share their element and instance lists with `values`.
int createFNFData(IPDRCommonParameters* context, FNFType* type, IPDRDataNode* values,
                  FNFData* record, int* errorCode);

// Writes one record (in XDR preceded by its record descriptor the first time its type
// occurs); ipdrRecordCount advances.
int writeIPDR(IPDRCommonParameters* context, FNFData* record, int* errorCode);

// Announces a new record type in XDR: stores its type key in the DescriptorTable under the
// next identifier (descriptorCount, which advances) and writes the record-descriptor element.
int createDescriptor(IPDRCommonParameters* context, ListAttributeDescriptor* attributeList,
                     FNFData* record, int* errorCode);

// Writes the document end (record count, end time in UTC) and flushes the stream, so that a
// full disk is reported here; DocState becomes UNWRITEABLE.
int writeDocEnd(IPDRCommonParameters* context, int* errorCode);

// Checks each namespace of the header against its default namespace URI (86, 91).
int validateHeader(IPDRHeader* header, int* errorCode);

// Checks that every attribute has one of the 13 IPDR type names (warning 23 otherwise).
int FNFTypeCheck(FNFType* type, int* errorCode);

// Checks the value count against the attribute count (24) and that texts are present (94).
int FNFDataCheck(IPDRDataNode* values, FNFType* type, int* errorCode);

// ---- Reading: readHeader, then readIPDR until the holder comes back empty, readDocEnd ----

// Reads the header into `header` (new, empty); DocState becomes READABLE.
int readHeader(IPDRCommonParameters* context, IPDRHeader* header, int* errorCode);

// Reads the next record into *record (a new, empty FNFData put there by the caller). At the
// end of the document frees that FNFData and sets *record to NULL. The element lists of
// ARRAY values and the instance lists of STRUCTURE values of a record read belong to the
// caller: release them with freeIPDRRecordValues before freeFNFData.
int readIPDR(IPDRCommonParameters* context, FNFData** record, int* errorCode);

// Reads the document end's count and end time; DocState becomes UNREADABLE.
int readDocEnd(IPDRCommonParameters* context, DocEnd* docEnd, int* errorCode);

// Releases the element lists of the ARRAY values and the instance lists of the STRUCTURE
// values of a value list (which freeListIPDRData leaves to their builder), and clears those
// fields; the value nodes themselves stay. 0; 20 for NULL.
int freeIPDRRecordValues(IPDRDataNode* values);

#endif
