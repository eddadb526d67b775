// Attribute descriptors and their lists.
#include <cstdio>
#include <cstring>
#include <new>

#include "ipdr/records.h"
#include "list_helpers.h"

using namespace ipdr::detail;

namespace {

constexpr int kMissing = 20;
constexpr int kNoMemory = 61;
// Returned by the print and lookup functions for an empty list; the count function answers
// kMissing instead.
constexpr int kEmptyList = 75;

// Appends a copy of every text of source to target; false when memory runs out. Appends at
// the tail link, so a long list is copied in one walk.
bool copyStringList(ListString* source, ListString** target) {
    // The target must not be the list being copied, or the walk would keep meeting its own new
    // nodes. Texts copied before a failure stay in the target for the caller to free.
    ListString** tail = tailLink(target);
    for (; source != nullptr; source = source->next) {
        if (appendListString(tail, source->text.c_str()) != 0) return false;
        tail = &(*tail)->next;
    }
    return true;
}

// The first four texts must not be null, because they are assigned straight to strings;
// appendListAttributeDescriptor checks them beforehand. Only schemaType may be null and is then
// stored as empty text. The member lists are copied, so the caller keeps its own.
AttributeDescriptor* copyDescriptor(const char* attributeName, const char* attributeType,
                                    const char* attributeClass, const char* derivedType,
                                    const char* schemaType, ListString* memberNameList,
                                    ListString* memberClassList, ListString* memberSizeList,
                                    int noOfElements) {
    AttributeDescriptor* descriptor = newAttributeDescriptor();
    if (descriptor == nullptr) return nullptr;
    try {
        descriptor->attributeName = attributeName;
        descriptor->attributeType = attributeType;
        descriptor->attributeClass = attributeClass;
        descriptor->derivedType = derivedType;
        descriptor->schemaType = schemaType != nullptr ? schemaType : "";
    } catch (const std::bad_alloc&) {
        freeAttributeDescriptor(descriptor);
        return nullptr;
    }
    // The tests stop at the first failed copy, and freeAttributeDescriptor then releases the lists
    // filled so far together with the descriptor.
    if (!copyStringList(memberNameList, &descriptor->memberNameList) ||
        !copyStringList(memberClassList, &descriptor->memberClassList) ||
        !copyStringList(memberSizeList, &descriptor->memberSizeList)) {
        freeAttributeDescriptor(descriptor);
        return nullptr;
    }
    descriptor->noOfElements = noOfElements;
    return descriptor;
}

}  // namespace

AttributeDescriptor* newAttributeDescriptor() {
    return new (std::nothrow) AttributeDescriptor{};
}

// The three member lists belong to the descriptor and go first, since their heads are stored
// inside it.
int freeAttributeDescriptor(AttributeDescriptor* descriptor) {
    if (descriptor == nullptr) return kMissing;
    freeListString(&descriptor->memberNameList);
    freeListString(&descriptor->memberClassList);
    freeListString(&descriptor->memberSizeList);
    delete descriptor;
    return 0;
}

int printAttributeDescriptor(AttributeDescriptor* descriptor) {
    if (descriptor == nullptr) return kMissing;
    std::printf("\nAttribute Name = %s", descriptor->attributeName.c_str());
    std::printf("\nAttribute Type = %s", descriptor->attributeType.c_str());
    std::printf("\nAttribute description = %s", descriptor->attributeClass.c_str());
    std::printf("\nAttribute derived type = %s", descriptor->derivedType.c_str());
    return 0;
}

// Changes only the four texts; the schema type, member lists and element count keep their values.
// If memory runs out midway, the texts assigned before that point keep their new values.
int setAttributeDescriptor(AttributeDescriptor* descriptor, const char* attributeName,
                           const char* attributeType, const char* attributeClass,
                           const char* derivedType) {
    if (descriptor == nullptr) return kMissing;
    try {
        descriptor->attributeName = orNull(attributeName);
        descriptor->attributeType = orNull(attributeType);
        descriptor->attributeClass = orNull(attributeClass);
        // A missing derived type falls back to the attribute type: with attributeType "int" and no
        // derivedType, both become "int". With neither given, both become "<null>".
        descriptor->derivedType = derivedType != nullptr ? derivedType : orNull(attributeType);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return 0;
}

// The new entry holds copies of the texts and member lists, so the caller still owns what it
// passed in. The entry is linked only once its descriptor is complete, so a failure leaves the
// list as it was.
int appendListAttributeDescriptor(ListAttributeDescriptor** list, const char* attributeName,
                                  const char* attributeType, const char* attributeClass,
                                  const char* derivedType, const char* schemaType,
                                  ListString* memberNameList, ListString* memberClassList,
                                  ListString* memberSizeList, int noOfElements) {
    if (list == nullptr || attributeName == nullptr || attributeType == nullptr ||
        attributeClass == nullptr || derivedType == nullptr) {
        return kMissing;
    }
    auto* node = new (std::nothrow) ListAttributeDescriptor{};
    if (node == nullptr) return kNoMemory;
    node->pAttributeDescriptor =
        copyDescriptor(attributeName, attributeType, attributeClass, derivedType, schemaType,
                       memberNameList, memberClassList, memberSizeList, noOfElements);
    if (node->pAttributeDescriptor == nullptr) {
        delete node;
        return kNoMemory;
    }
    *tailLink(list) = node;
    return 0;
}

// An empty list gives 20 rather than 0, so callers must test the list for null before they use the
// result as a count.
int countListAttributeDescriptor(ListAttributeDescriptor* list) {
    return countOrCode(list, kMissing);
}

// Deletes the nodes and their descriptors but does not reset *list, so a caller that keeps the
// head must set it to null itself, as clearXMLFNFData does.
int freeListAttributeDescriptor(ListAttributeDescriptor** list) {
    if (list == nullptr) return kMissing;
    deleteNodesWith(*list, &ListAttributeDescriptor::pAttributeDescriptor, freeAttributeDescriptor);
    return 0;
}

// Positions start at 1: removing position 2 from A, B, C leaves A, C, and removing position 1
// moves *list to the second node. The result is 0 even when no node has that position, so it does
// not tell whether something was removed.
int deleteListAttributeDescriptor(ListAttributeDescriptor** list, int position) {
    if (list == nullptr) return 0;
    ListAttributeDescriptor* node = unlinkNodeAt(list, position);
    if (node == nullptr) return 0;
    freeAttributeDescriptor(node->pAttributeDescriptor);
    delete node;
    return 0;
}

int printListAttributeDescriptor(ListAttributeDescriptor* list) {
    if (list == nullptr) return kEmptyList;
    int position = 1;
    for (; list != nullptr; list = list->next, ++position) {
        std::printf("\n\nDisplaying Record %d", position);
        const AttributeDescriptor* descriptor = list->pAttributeDescriptor;
        // The position still advances here, so the printed numbers match the positions that
        // deleteListAttributeDescriptor takes.
        if (descriptor == nullptr) continue;
        std::printf("\nAttribute Name \t= %s", descriptor->attributeName.c_str());
        std::printf("\nAttribute Type \t= %s", descriptor->attributeType.c_str());
        std::printf("\nAttribute Class = %s", descriptor->attributeClass.c_str());
        std::printf("\nAttribute derived Type = %s", descriptor->derivedType.c_str());
    }
    return 0;
}

// Returns 0 for an optional attribute, 1 for one of another class and 2 when the name is not in
// the list; 75 and 20 report an empty list and a missing name. The first entry with the name
// decides.
int checkAttributeMandatory(const char* attributeName, ListAttributeDescriptor* list) {
    if (list == nullptr) return kEmptyList;
    if (attributeName == nullptr) return kMissing;
    for (; list != nullptr; list = list->next) {
        const AttributeDescriptor* descriptor = list->pAttributeDescriptor;
        if (descriptor == nullptr || descriptor->attributeName != attributeName) continue;
        // The comparison is exact, so a class spelled "optional" counts as mandatory.
        return descriptor->attributeClass == "Optional" ? 0 : 1;
    }
    return 2;
}
