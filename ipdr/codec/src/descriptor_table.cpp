// The descriptor table of a document being read: record types remembered under their
// identifiers and rebuilt from their type keys.
#include <string>
#include <vector>

#include "ipdr/xdr.h"
#include "xdr_detail.h"

using ipdr::detail::failWith;

// Keeps a record type as one text key under its decimal identifier and turns the key back into a
// descriptor when a record refers to it. An identifier must therefore have gone through
// addDescriptor before getDescriptor can succeed with it. The last function does not touch the
// table; it joins decoded values to the record that will own them.
int addDescriptor(IPDRCommonParameters* context, RecordDescriptor* descriptor, int* errorCode) {
    if (context == nullptr || descriptor == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    if (context->DescriptorTable == nullptr) return failWith(errorCode, 20);
    FNFType* type = newFNFType();
    if (type == nullptr) return failWith(errorCode, 61);
    type->serviceType_ = descriptor->typeName_;
    type->attributeList_ = descriptor->attributeList_;  // lent: the key walk empties the field
    int32_t size = getFNFTypeStructureSize(type);
    // The size is needed to allocate the key buffer, and a negative one must be caught before the
    // cast to size_t would turn it into a huge length.
    if (size < 0) {
        type->attributeList_ = nullptr;
        freeFNFType(type);
        // A descriptor without attributes announces a type no record can use.
        return failWith(errorCode, 34);
    }
    std::vector<char> key(static_cast<size_t>(size), '\0');
    int rc = serializeFNFTypeStructure(type, key.data(), errorCode);
    // The list still belongs to the descriptor, so it is detached before the temporary type is
    // freed.
    type->attributeList_ = nullptr;
    freeFNFType(type);
    if (ipdr::detail::settle(context, rc, errorCode, "serializeFNFTypeStructure", UNREADABLE) !=
        0) {
        return 2;
    }
    std::string id = std::to_string(descriptor->descriptorID_);
    if (HashTableStoreText(context->DescriptorTable, id.c_str(), key.data()) != 0) {
        return failWith(errorCode, 61);
    }
    ++context->descriptorCount;
    return 0;
}

int getDescriptor(IPDRCommonParameters* context, int32_t descriptorID, RecordDescriptor* descriptor,
                  int* errorCode) {
    if (context == nullptr || descriptor == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    std::string id = std::to_string(descriptorID);
    const char* key = context->DescriptorTable != nullptr
                          ? HashTableLookup(context->DescriptorTable, id.c_str())
                          : nullptr;
    if (key == nullptr) return failWith(errorCode, 50);
    int rc = deserializeFNFTypeStructure(key, descriptor);
    if (ipdr::detail::settle(context, rc, errorCode, "deserializeFNFTypeStructure", UNREADABLE) !=
        0) {
        return 2;
    }
    // The key was built from the type name and attributes alone, so the identifier has to be set
    // separately.
    descriptor->descriptorID_ = descriptorID;
    return 0;
}

int setIPDRRecord(IPDRCommonParameters* context, int32_t descriptorID, FNFData* data,
                  IPDRRecord* record, int* errorCode) {
    if (context == nullptr || data == nullptr || record == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    // Passing the data the record already holds must not free it, or the assignment below would
    // store a dangling pointer.
    if (record->fnfData_ != data) freeFNFData(record->fnfData_);
    record->descriptorID_ = descriptorID;
    record->fnfData_ = data;
    return 0;
}
