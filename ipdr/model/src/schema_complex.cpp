// Complex elements and enumeration lists of the schema family.
#include <cstdio>
#include <new>

#include "ipdr/schema.h"
#include "list_helpers.h"

using namespace ipdr::detail;

namespace {

// Manages enumeration text lists and complex elements, which carry texts, three string lists and
// an optional_ value. Adding a complex element to a list stores a deep copy made through
// setComplexElement, so the caller's element stays separate and remains the caller's to free.
// Freeing a list releases its elements, and each element releases its string lists. Functions that
// change data return 0, kMissing for a null required pointer or kNoMemory.
constexpr int kMissing = 20;
constexpr int kNoMemory = 61;
constexpr int kEmptyList = 75;

// Copies in source order behind any strings target already has. After a false result, target keeps
// the strings copied so far, and its owner must free them. The unnamed namespace keeps this apart
// from the function of the same name in schema.cpp.
bool copyStringList(ListString* source, ListString** target) {
    for (; source != nullptr; source = source->next) {
        if (appendListString(target, source->text.c_str()) != 0) return false;
    }
    return true;
}

}  // namespace

// ---- Enumeration lists ----

int addListEnumeration(ListEnumeration** list, const char* text) {
    // The true flag puts the new text at the head, so adding a and then b gives b, a;
    // appendListEnumeration passes false and gives a, b.
    return linkTextNode(list, text, true, kMissing, kNoMemory);
}

int appendListEnumeration(ListEnumeration** list, const char* text) {
    return linkTextNode(list, text, false, kMissing, kNoMemory);
}

int countListEnumeration(ListEnumeration* list) {
    return countOrCode(list, kMissing);
}

int freeListEnumeration(ListEnumeration** list) {
    // Tests the address of the list, not the list: an empty list is accepted and gives 0.
    if (list == nullptr) return kMissing;
    deleteNodes(*list);
    return 0;
}

int printListEnumeration(ListEnumeration* list) {
    if (list == nullptr) return kEmptyList;
    int position = 1;
    for (; list != nullptr; list = list->next, ++position) {
        std::printf("\n\nDisplaying Record %d", position);
        std::printf("\nAttribute Enumeration\t= %s", list->text.c_str());
    }
    return 0;
}

// ---- ComplexElement ----

ComplexElement* newComplexElement() {
    auto* element = new (std::nothrow) ComplexElement{};
    // Elements start out as optional until setComplexElement stores another value.
    if (element != nullptr) element->optional_ = 1;
    return element;
}

// Replaces the texts but appends to the three lists, so the element should be fresh if the lists
// are to match the arguments. The last parameter ends up in optional_.
int setComplexElement(ComplexElement* element, const char* attributeName, const char* attributeType,
                      const char* documentation, const char* derivedType, const char* unit,
                      const char* reference, const char* status, ListString* list1,
                      ListString* list2, ListString* list3, int value) {
    if (element == nullptr) return kMissing;
    try {
        element->attributeName_ = orNull(attributeName);
        element->attributeType_ = orNull(attributeType);
        element->documentation_ = orNull(documentation);
        element->derivedType_ = orNull(derivedType);
        element->unit_ = orNull(unit);
        element->reference_ = orNull(reference);
        element->status_ = orNull(status);
    } catch (const std::bad_alloc&) {
        // Texts assigned before the exception stay changed, while the lists and optional_ are
        // still untouched.
        return kNoMemory;
    }
    // Evaluation stops at the first list that fails. Strings copied by then belong to the element
    // and are released by freeComplexElement.
    if (!copyStringList(list1, &element->list1_) || !copyStringList(list2, &element->list2_) ||
        !copyStringList(list3, &element->list3_)) {
        return kNoMemory;
    }
    element->optional_ = value;
    return 0;
}

int freeComplexElement(ComplexElement* element) {
    // The null check lets callers pass an element that was never created; they get kMissing and
    // nothing is freed.
    if (element == nullptr) return kMissing;
    freeListString(&element->list1_);
    freeListString(&element->list2_);
    freeListString(&element->list3_);
    delete element;
    return 0;
}

int printComplexElement(ComplexElement* element) {
    if (element == nullptr) return kMissing;
    std::printf("\npComplexElement->attributeName_ = %s", element->attributeName_.c_str());
    std::printf("\npComplexElement->attributeType_ = %s", element->attributeType_.c_str());
    std::printf("\npComplexElement->derivedType_ = %s", element->derivedType_.c_str());
    std::printf("\npComplexElement->documentation_ = %s", element->documentation_.c_str());
    std::printf("\npComplexElement->reference_ = %s", element->reference_.c_str());
    std::printf("\npComplexElement->status_ = %s", element->status_.c_str());
    std::printf("\npComplexElement->unit_ = %s", element->unit_.c_str());
    printListString(element->list3_);
    printListString(element->list1_);
    printListString(element->list2_);
    return 0;
}

// The copy is built in full before it is linked, so the list never holds a partly filled element
// and stays unchanged when copying fails.
int addListComplexElement(ListComplexElement** list, ComplexElement* element) {
    if (list == nullptr || element == nullptr) return kMissing;
    ComplexElement* copy = newComplexElement();
    if (copy == nullptr) return kNoMemory;
    // Reusing setComplexElement works as a copy because the target is new and its lists are empty.
    // The argument order must match: the three lists come before optional_.
    const int result = setComplexElement(
        copy, element->attributeName_.c_str(), element->attributeType_.c_str(),
        element->documentation_.c_str(), element->derivedType_.c_str(), element->unit_.c_str(),
        element->reference_.c_str(), element->status_.c_str(), element->list1_, element->list2_,
        element->list3_, element->optional_);
    // Linking is tried only if filling succeeded. In both failure cases no node holds the copy, so
    // one cleanup serves them.
    if (result != 0 || linkItemNode(list, copy, kNoMemory) != 0) {
        freeComplexElement(copy);
        return kNoMemory;
    }
    return 0;
}

int appendListComplexElement(ListComplexElement** list, ComplexElement* element) {
    if (list == nullptr || element == nullptr) return kMissing;
    // Adding at the end link is an append: for a list of A and B, the link is B's next field and
    // the new element becomes the third.
    return addListComplexElement(tailLink(list), element);
}

int countListComplexElement(ListComplexElement* list) {
    return countOrCode(list, kMissing);
}

int freeListComplexElement(ListComplexElement** list) {
    if (list == nullptr) return kMissing;
    // Each node owns its element, so freeComplexElement runs on it as the nodes are deleted.
    deleteNodesWith(*list, &ListComplexElement::pComplexElement, freeComplexElement);
    return 0;
}

int printListComplexElement(ListComplexElement* list) {
    if (list == nullptr) return kEmptyList;
    int position = 1;
    // The number counts nodes, so it advances even when a node has no element to print.
    for (; list != nullptr; list = list->next, ++position) {
        std::printf("\n\n\nPrinting Schema Element %d", position);
        printComplexElement(list->pComplexElement);
    }
    return 0;
}
