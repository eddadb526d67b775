// Copies of a record's parts as the document API makes them: descriptor lists and value
// lists (array and structure values share their element and instance lists).
#ifndef IPDR_CODEC_SRC_RECORD_COPY_H
#define IPDR_CODEC_SRC_RECORD_COPY_H

#include "ipdr/model.h"

namespace ipdr::detail {

// Appends a copy of every descriptor of `from` to *to, in order. 0 or the append's code.
int copyDescriptors(const ListAttributeDescriptor* from, ListAttributeDescriptor** to);

// Appends a copy of every value of `from` to *to, in order: scalars with their texts copied,
// ARRAY and STRUCTURE values sharing their lists, empty values as empty values (so that the
// values stay paired with their descriptors). 0 or the append's code.
int copyValues(const IPDRDataNode* from, IPDRDataNode** to);

// Copies type name, both descriptor lists and the values of a record into `to` (empty).
int copyRecord(const FNFData* from, FNFData* to);

// True when copyValues would copy every value as it is (scalars, arrays and structures).
bool valuesCopyAsTheyAre(const IPDRDataNode* values);
// True when copyRecord would make a record holding the same as `record` (every descriptor
// there, every value copied as it is): the record itself can then stand for its copy.
bool recordCopiesAsItIs(const FNFData* record);

}  // namespace ipdr::detail

#endif
