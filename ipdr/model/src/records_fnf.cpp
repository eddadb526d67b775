// Service types, records to write or read, and the parsed XML record list.
#include <cstdio>
#include <new>

#include "ipdr/records.h"
#include "list_helpers.h"

using namespace ipdr::detail;

namespace {

constexpr int kMissing = 20;
constexpr int kNoMemory = 61;
constexpr int kEmptyList = 75;

// Adds to list a value like the given one: scalars copied, arrays and structures sharing their
// element and instance lists; a node without a value stays without one.
int appendValueLike(IPDRDataNode** list, IPDRDataNode* source) {
    // The type code decides which member of the value is read, so it must match the member that
    // was filled.
    IPDRValue value = source->value_;
    switch (source->typeCode_) {
        // BYTE shares the member of INTEGER, and UNSIGNED_BYTE that of UNSIGNED_INTEGER; passing
        // on the source's own code keeps the copy's type.
        case INTEGER:
        case BYTE:
            return appendListIPDRData(list, IPDRValueArgument(value.IPDRLong_), source->typeCode_);
        case UNSIGNED_INTEGER:
        case UNSIGNED_BYTE:
            return appendListIPDRData(list, IPDRValueArgument(value.IPDRULong_), source->typeCode_);
        case SHORT:
            return appendListIPDRData(list, IPDRValueArgument(value.IPDRShort_), SHORT);
        case UNSIGNED_SHORT:
            return appendListIPDRData(list, IPDRValueArgument(value.IPDRUShort_), UNSIGNED_SHORT);
        case HYPER:
        case UNSIGNED_HYPER:
        case FLOAT:
        case DOUBLE:
            return appendListIPDRData(list, &value, source->typeCode_);
        case BYTE_ARRAY:
            return appendListIPDRData(list, value.IPDRByteArray_, BYTE_ARRAY);
        case UTF8_ARRAY:
            return appendListIPDRData(list, value.IPDRUTF8Array_, UTF8_ARRAY);
        case BOOLEAN:
            return appendListIPDRData(list, value.IPDRBoolean_, BOOLEAN);
        case ARRAY:
            return appendListIPDRDataArray(list, source->arrayElements_, source->noOfElements_,
                                           ARRAY);
        case STRUCTURE:
            return appendListIPDRDataStructure(list, source->structureArray_, STRUCTURE);
        default:
            // Other codes still add a node, so the copy has as many nodes as the source and later
            // values keep their positions.
            return appendListIPDRData(list, nullptr, 0);
    }
}

// Works for any record with these two lists. The heads keep their old values, so the caller must
// delete the record or set them to null afterwards.
template <typename Record>
void releaseRecordLists(Record* record) {
    freeListAttributeDescriptor(&record->attributeList_);
    freeListAttributeDescriptor(&record->definitionList_);
}

}  // namespace

// ---- FNFType ----

FNFType* newFNFType() {
    return new (std::nothrow) FNFType{};
}

int freeFNFType(FNFType* type) {
    if (type == nullptr) return kMissing;
    releaseRecordLists(type);
    delete type;
    return 0;
}

int printFNFType(FNFType* type) {
    if (type == nullptr) return kMissing;
    if (!type->serviceType_.empty()) {
        std::printf("\nFNFType->serviceType_ = %s", type->serviceType_.c_str());
    }
    if (type->attributeList_ != nullptr) printListAttributeDescriptor(type->attributeList_);
    return 0;
}

// The attribute list is stored, not copied. From here on it belongs to the type, and freeFNFType
// deletes it with its descriptors. When the text cannot be stored, the list is not taken over and
// stays with the caller.
int setFNFType(FNFType* type, const char* serviceType, ListAttributeDescriptor* attributeList) {
    if (type == nullptr) return kMissing;
    try {
        type->serviceType_ = orNull(serviceType);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    type->attributeList_ = attributeList;
    return 0;
}

// ---- FNFData ----

FNFData* newFNFData() {
    return new (std::nothrow) FNFData{};
}

// Hands the values to freeListIPDRData without the separate pass over arrays and structures that
// clearXMLFNFData makes.
int freeFNFData(FNFData* data) {
    if (data == nullptr) return kMissing;
    releaseRecordLists(data);
    freeListIPDRData(&data->dataList_);
    delete data;
    return 0;
}

int printFNFData(FNFData* data) {
    if (data == nullptr) {
        std::printf("\nNULL\n");
        return kMissing;
    }
    std::printf("\nFNFData->typeName_ = %s", data->typeName_.c_str());
    // An empty list prints nothing, and the code it returns is ignored, so a record without
    // attributes still prints its values.
    printListAttributeDescriptor(data->attributeList_);
    printListIPDRData(data->dataList_);
    return 0;
}

// ---- XMLFNFData ----

XMLFNFData* newXMLFNFData() {
    return new (std::nothrow) XMLFNFData{};
}

// Empties the record but does not delete it; popListXMLFNFData and the failure path of
// addListXMLFNFData delete it right after this call.
int clearXMLFNFData(XMLFNFData* data) {
    if (data == nullptr) return kMissing;
    data->typeName_.clear();
    data->typeName_.shrink_to_fit();
    releaseRecordLists(data);
    // A parsed record owns the element and instance lists of its array and structure values.
    for (IPDRDataNode* value = data->dataList_; value != nullptr; value = value->next) {
        // This has to happen before freeListIPDRData, because the nodes hold the pointers to these
        // lists.
        if (value->typeCode_ == ARRAY && value->arrayElements_ != nullptr) {
            freeListArrayElement(value->arrayElements_);
        } else if (value->typeCode_ == STRUCTURE && value->structureArray_ != nullptr) {
            freeListStructureArray(value->structureArray_);
        }
    }
    freeListIPDRData(&data->dataList_);
    // The frees above leave old pointers behind; with null heads the record can be cleared again
    // or refilled.
    data->attributeList_ = nullptr;
    data->definitionList_ = nullptr;
    data->dataList_ = nullptr;
    return 0;
}

int printXMLFNFData(XMLFNFData* data) {
    if (data == nullptr) {
        std::printf("\nNULL\n");
        return kMissing;
    }
    std::printf("\nXMLFNFData->typeName_ = %s", data->typeName_.c_str());
    printListAttributeDescriptor(data->attributeList_);
    printListIPDRData(data->dataList_);
    return 0;
}

// Passes the link after the last node to addListXMLFNFData, which inserts in front of what that
// link points to, here nothing, and so appends. Unlike that function, it refuses a null attribute
// or value list.
int appendListXMLFNFData(ListXMLFNFData** list, const char* typeName,
                         ListAttributeDescriptor* attributeList, IPDRDataNode* dataList) {
    if (list == nullptr || typeName == nullptr || attributeList == nullptr || dataList == nullptr) {
        return kMissing;
    }
    return addListXMLFNFData(tailLink(list), typeName, attributeList, dataList);
}

// Inserts a new record at the given link, which is the head or, from appendListXMLFNFData, the end
// of the list. Descriptors are copied in full, but array and structure values share their inner
// lists with dataList, and clearing the record frees those lists.
int addListXMLFNFData(ListXMLFNFData** list, const char* typeName,
                      ListAttributeDescriptor* attributeList, IPDRDataNode* dataList) {
    if (list == nullptr || typeName == nullptr) return kMissing;
    auto* node = new (std::nothrow) ListXMLFNFData{};
    // The record is created only when the node exists, so one test covers both failures; deleting
    // a null node does nothing.
    XMLFNFData* record = node != nullptr ? newXMLFNFData() : nullptr;
    if (record == nullptr) {
        delete node;
        return kNoMemory;
    }
    node->pXMLFNFData = record;
    int result = 0;
    // BYTE and UNSIGNED_BYTE values are copied too, so that values and descriptors stay paired.
    for (IPDRDataNode* value = dataList; value != nullptr && result == 0; value = value->next) {
        // The first failure ends this loop and skips the next one, so the code returned is that of
        // the step that failed.
        result = appendValueLike(&record->dataList_, value);
    }
    for (ListAttributeDescriptor* entry = attributeList; entry != nullptr && result == 0;
         entry = entry->next) {
        const AttributeDescriptor* d = entry->pAttributeDescriptor;
        // An entry without a descriptor is left out of the copy.
        if (d == nullptr) continue;
        result = appendListAttributeDescriptor(
            &record->attributeList_, d->attributeName.c_str(), d->attributeType.c_str(),
            d->attributeClass.c_str(), d->derivedType.c_str(), d->schemaType.c_str(),
            d->memberNameList, d->memberClassList, d->memberSizeList, d->noOfElements);
    }
    if (result == 0) {
        try {
            record->typeName_ = typeName;
        } catch (const std::bad_alloc&) {
            result = kNoMemory;
        }
    }
    if (result != 0) {
        clearXMLFNFData(record);
        delete record;
        delete node;
        return result;
    }
    // The record joins the list only after every copy has succeeded, so a failure leaves the list
    // unchanged.
    node->next = *list;
    *list = node;
    return 0;
}

// Removes the first record and moves *list to the next one. An empty list gives 75, which lets a
// caller tell it from a null argument (20).
int popListXMLFNFData(ListXMLFNFData** list) {
    if (list == nullptr) return kMissing;
    ListXMLFNFData* node = *list;
    if (node == nullptr) return kEmptyList;
    *list = node->next;
    if (node->pXMLFNFData != nullptr) {
        clearXMLFNFData(node->pXMLFNFData);
        delete node->pXMLFNFData;
    }
    delete node;
    return 0;
}

// As with descriptors, an empty list gives 20 and not 0.
int countListXMLFNFData(ListXMLFNFData* list) {
    return countOrCode(list, kMissing);
}

int freeListXMLFNFData(ListXMLFNFData** list) {
    if (list == nullptr) return kMissing;
    // Pops through a local pointer, so the caller's head is not changed and must not be followed
    // after this call.
    ListXMLFNFData* walk = *list;
    while (walk != nullptr) popListXMLFNFData(&walk);
    return 0;
}

int printListXMLFNFData(ListXMLFNFData* list) {
    if (list == nullptr) return kEmptyList;
    int position = 1;
    for (; list != nullptr; list = list->next, ++position) {
        std::printf("\n\nDisplaying Record %d", position);
        const XMLFNFData* record = list->pXMLFNFData;
        // A node without a record prints only its number, and the numbering goes on.
        if (record == nullptr) continue;
        std::printf("\npXMLFNFData->typeName \t= %s", record->typeName_.c_str());
        printListAttributeDescriptor(record->attributeList_);
        printListIPDRData(record->dataList_);
    }
    return 0;
}
