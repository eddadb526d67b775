// Internal XDR operations of the document codec: primitive items, header, elements, values.
#ifndef IPDR_XDR_H
#define IPDR_XDR_H

#include <cstdint>
#include <cstdio>

#include "ipdr/model.h"

// ---- Primitive items (big-endian, natural sizes, texts padded to 4 bytes only in "3.1") ----
// Writers return 0, or 15 when the stream did not take the bytes; readers return the value and
// count bytes missing at the end of input as zero (the stream's end-of-file flag is then set;
// see ipdr::detail::xdrReadFailed).

int writeXDRInt(int32_t value, FILE* stream);
int writeXDRUnsignedInt(uint32_t value, FILE* stream);
int writeXDRHyper(int64_t value, FILE* stream);
int writeXDRUnsignedHyper(uint64_t value, FILE* stream);
int writeXDRFloat(float value, FILE* stream);
int writeXDRDouble(double value, FILE* stream);
int writeXDRShort(int32_t value, FILE* stream);
int writeXDRUnsignedShort(uint32_t value, FILE* stream);
int writeXDRByte(int32_t value, FILE* stream);
// Writes 1 for "true", 0 for anything else.
int writeXDRBoolean(const char* value, FILE* stream);
// Writes the text's bytes (no terminator), then the padding of a "3.1" document.
int writeXDRString(const char* value, FILE* stream, const char* version);
// Writes length bytes, then the padding of a "3.1" document.
int writeXDRByteArray(const unsigned char* bytes, FILE* stream, int32_t length,
                      const char* version);

int32_t readXDRInt(FILE* stream);
uint32_t readXDRUnsignedInt(FILE* stream);
int64_t readXDRHyper(FILE* stream);
uint64_t readXDRUnsignedHyper(FILE* stream);
float readXDRFloat(FILE* stream);
double readXDRDouble(FILE* stream);
int16_t readXDRShort(FILE* stream);
int8_t readXDRByte(FILE* stream);
uint8_t readXDRBoolean(FILE* stream);
// A new zero-terminated buffer (delete[]) holding length bytes (padding consumed in "3.1");
// nullptr for a negative length, one above the text bound or one beyond the end of the input.
char* readXDRString(int32_t length, FILE* stream, const char* version);
char* readXDRByteArray(int32_t length, FILE* stream, const char* version);

// ---- Header, document end and descriptor table ----
// All take the context first and an int* code last and return 0, 1 or 2.

// Writes the XDR header (version int 3 or 4, texts, start time, namespaces, service
// definitions, 16-byte docId, end marker). Walks the header's lent lists by advancing its own
// list fields, which are empty afterwards.
int writeIPDRXDRHeaderHelper(IPDRCommonParameters* context, IPDRHeader* header, int* errorCode);
// Reads the XDR header into `header` (new, empty); sets the context's version when empty.
int readIPDRXDRHeaderHelper(IPDRCommonParameters* context, IPDRHeader* header, int* errorCode);
// Writes / reads the document end body: count (int) and end time (hyper).
int writeIPDRXDRDocEndHelper(IPDRCommonParameters* context, DocEnd* docEnd, int* errorCode);
int readIPDRXDRDocEndHelper(IPDRCommonParameters* context, DocEnd* docEnd, int* errorCode);
// Writes one namespace entry of the header: URI, then ID, each as a counted text.
int writeNameSpaceInfoHelper(IPDRCommonParameters* context, ListNameSpaceInfo* entry,
                             int* errorCode);
// Remembers a record type read from the document under its identifier.
int addDescriptor(IPDRCommonParameters* context, RecordDescriptor* descriptor, int* errorCode);
// Rebuilds the announced type of `descriptorID` into `descriptor` (new, empty); 50 when the
// identifier was never announced.
int getDescriptor(IPDRCommonParameters* context, int32_t descriptorID, RecordDescriptor* descriptor,
                  int* errorCode);
// Sets the record's identifier and hands `data` over to it as its fnfData_ (the record's
// earlier FNFData is released).
int setIPDRRecord(IPDRCommonParameters* context, int32_t descriptorID, FNFData* data,
                  IPDRRecord* record, int* errorCode);

// ---- Stream elements and descriptors ----

// Writes one stream element: discriminator, then the descriptor, record or document end.
int writeIPDRStreamElementHelper(IPDRCommonParameters* context, IPDRStreamElement* element,
                                 int* errorCode);
// Reads one element into the element's body, which must have been made for the kind read
// (28 otherwise). A discriminator of 1 or 2 already set in the element is taken as read.
int readIPDRStreamElementHelper(IPDRCommonParameters* context, IPDRStreamElement* element,
                                ListAttributeDescriptor* structureList, int* errorCode);
int writeRecordDescriptorHelper(IPDRCommonParameters* context, RecordDescriptor* descriptor,
                                int* errorCode);
int readRecordDescriptorHelper(IPDRCommonParameters* context, RecordDescriptor* descriptor,
                               int* errorCode);
int writeIPDRXDRRecordHelper(IPDRCommonParameters* context, IPDRRecord* record, int* errorCode);
int readIPDRXDRRecordHelper(IPDRCommonParameters* context, IPDRRecord* record,
                            ListAttributeDescriptor* structureList, int* errorCode);
// Writes one attribute descriptor (or, for a structure type, a structure descriptor).
int writeAttributeDescriptorHelper(IPDRCommonParameters* context, AttributeDescriptor* attribute,
                                   ListAttributeDescriptor* definitionList, int* errorCode);
// Writes a structure descriptor with all its members (nested structures included).
int writeCompositeDescriptor(IPDRCommonParameters* context, AttributeDescriptor* attribute,
                             ListAttributeDescriptor* definitionList, int* errorCode);
// Reads one attribute descriptor into `attribute`; hands back its type code (0x80000000 for a
// structure, whose descriptors then stand in the two result lists).
int readAttributeDescriptorHelper(IPDRCommonParameters* context, AttributeDescriptor* attribute,
                                  ListAttributeDescriptor** attributes,
                                  ListAttributeDescriptor** definitions, int32_t* typeCode,
                                  int* errorCode);
// Reads the rest of a structure descriptor (from the member count on) of a record attribute.
int readCompositeDescriptor(const char* structureName, int isArray,
                            ListAttributeDescriptor** attributes,
                            ListAttributeDescriptor** definitions, IPDRCommonParameters* context,
                            int* errorCode);

// ---- Record values ----

// Writes the value part of a record: marker -1, then one item per attribute.
int writeFNFDataHelper(IPDRCommonParameters* context, FNFData* record, int* errorCode);
// Reads the value part of a record of descriptor `descriptorID` into record->dataList_.
int readFNFDataHelper(IPDRCommonParameters* context, FNFData* record, int32_t descriptorID,
                      ListAttributeDescriptor* structureList, int* errorCode);
// Writes one instance of structure type `typeName` from its member list.
int writeStructureHelper(FNFData* record, const char* typeName, StructureMemberNode* instance,
                         IPDRCommonParameters* context, int* errorCode);
// Reads one instance of structure type `typeName` (definitions from the descriptor's
// definitionList_), appending its members to *members.
int readStructureHelper(const char* typeName, IPDRCommonParameters* context,
                        RecordDescriptor* descriptor, StructureMemberNode** members,
                        int* errorCode);
// Number of bytes before the terminator; 0 for NULL.
int32_t getByteArrayLength(const char* bytes);

namespace ipdr::detail {

// Largest text or byte array accepted from a document, and largest count of any list.
inline constexpr int32_t kMaxXdrTextLength = 1 << 20;
inline constexpr int32_t kMaxXdrCount = 1 << 24;
// Deepest nesting of structures accepted in descriptors and values.
inline constexpr int kMaxXdrNesting = 32;

// Bytes between the stream's position and its end; -1 when the stream cannot tell.
long long xdrBytesLeft(FILE* stream);
// True once a read has run past the end of the input (or the stream failed).
bool xdrReadFailed(FILE* stream);
// True once the stream has refused a write.
bool xdrWriteFailed(FILE* stream);
// 0 for a count that can stand in the rest of the document; 34 for a negative or absurd one,
// 54 for one larger than the bytes left.
int xdrCheckCount(int32_t count, FILE* stream);

}  // namespace ipdr::detail

#endif
