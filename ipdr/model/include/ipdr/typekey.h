// Type keys: the one-line text by which the descriptor table knows a record type
// ("<type>^" then "name*type*class*derived*schema*count$" per attribute), and the check
// that an attribute list holds no name twice.
#pragma once

#include <cstdint>

#include "ipdr/context.h"
#include "ipdr/records.h"

// Bytes the key of `type` needs with its terminator; -1 when it has no attributes.
std::int32_t getFNFTypeStructureSize(const FNFType* type);

// The same for a record.
std::int32_t getFNFDataStructureSize(const FNFData* data);

// Writes the key of `type` into `key` (getFNFTypeStructureSize bytes). Walks the list by
// advancing type->attributeList_, which is empty afterwards (the descriptors are not
// touched): callers lend a list to a temporary FNFType this way. Always 0.
int serializeFNFTypeStructure(FNFType* type, char* key, int* errorCode);

// Writes the key of `data` into `key` (getFNFDataStructureSize bytes); `data` unchanged.
// Always 0.
int serializeFNFDataStructure(const FNFData* data, char* key, int* errorCode);

// Parses a key: the type name into descriptor->typeName_, one appended attribute
// descriptor per complete "...$" section. Always 0.
int deserializeFNFTypeStructure(const char* key, RecordDescriptor* descriptor);

// 0 when no two descriptors of `list` share an attributeName; 2 with 48 for a repeated
// name, 2 with 20 for a missing context or an empty list.
int validateAttributeName(IPDRCommonParameters* context, const ListAttributeDescriptor* list,
                          int* errorCode);
