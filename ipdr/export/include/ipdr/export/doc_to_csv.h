// Document-to-CSV reader: an IPDR document back into one input data file per service type.
#pragma once

#include <cstdio>
#include <string>

#include "ipdr/context.h"
#include "ipdr/records.h"

// One output file per service type of the document header.
struct ServiceInfo {
    FILE* stream;                   // the open output file (owned)
    FNFType* serviceType;           // from generateSchemaDescriptor (owned)
    ListNameSpaceInfo* nameSpaces;  // namespaces for attribute prefixes (owned copy)
    ServiceInfo* next;
};

// Reads the document (docType 0 XDR, 1 XML, other values XDR) and writes
// <outputDirectory>/<service type>.csv for every service definition of its header (an empty
// directory text: the working folder). The records of an XML document are typed by the
// schemas of its header. 0, or 2 (the exception record is printed); a value holding a line
// break fails with 66.
int readIPDRDocument(int docType, const char* documentPath, const char* outputDirectory);
// As above; with `schemaValidation` the records are typed and checked against the schemas
// of the header (setSchemaData) before they are written out.
int readIPDRDocument(int docType, const char* documentPath, const char* outputDirectory,
                     int schemaValidation);

// Reads every record of the document into a line of its service's file. *record holds a new
// empty FNFData on entry; it is released when the walk ends. 0, or 2 with the code (26 for a
// record of a type that no service of the header has).
int generateRawData(IPDRCommonParameters* context, FNFData** record, ServiceInfo* services,
                    int* errorCode);

// Prepares a context for reading: UNREADABLE, XDR, descriptorCount 1, a descriptor table of
// 9 buckets, ipdrRecordCount 1, empty warning list. 0; 2 with 20 without a context.
int populateReadIPDRCommonParam(IPDRCommonParameters* context, int* errorCode);

// Appends a new ServiceInfo that takes over the stream and the service type and keeps a copy
// of the namespace list. 0; 20 without a list address or service type; 61 out of memory.
int appendListServiceInfo(ServiceInfo** list, FILE* stream, FNFType* serviceType,
                          ListNameSpaceInfo* nameSpaces);
ServiceInfo* newServiceInfo();
// Closes the stream and frees the service type, the namespace list and the record. 0; 20.
int freeServiceInfo(ServiceInfo* info);
// Frees every record of the list. 0; 20 for an empty list.
int freeListServiceInfo(ServiceInfo* list);
// Number of records; 20 for an empty list.
int countListServiceInfo(ServiceInfo* list);
// Prints the service type of every record. 0; 75 for an empty list.
int walkListServiceInfo(ServiceInfo* list);

// Parses the reader's command line: the document, -doctype XDR|XML, -schemavalidation,
// -outFiledir <directory>. Opens the document into the context (DocPath, StreamHandle).
// 0, or 2 with 20, 84 (usage printed) or 85.
int parseReadCommandLine(int argc, char** argv, int* schemaValidation, int* outputDirectoryFlag,
                         std::string* outputDirectory, IPDRCommonParameters* context,
                         int* errorCode);

// Prints the usage line of the reader's command line.
void printReadUsage();
