// Schema elements, schema lookups and the schema of a document context.
#include <cstdio>
#include <new>

#include "ipdr/schema.h"
#include "list_helpers.h"

using namespace ipdr::detail;

namespace {

// Builds and frees the tree of a schema: a schema holds namespace entries and lookups, a lookup
// holds elements, and an element holds texts and four string lists. Adding an element or a lookup
// to a list stores a deep copy, so the caller keeps its own object and must still free it. Freeing
// goes down the same tree, each level releasing its children before itself. The set, add and
// append functions return 0, kMissing for a null required pointer or kNoMemory.
constexpr int kMissing = 20;
constexpr int kNoMemory = 61;
constexpr int kEmptyList = 75;

// Appends copies of the source strings behind whatever target already holds. On failure the
// strings copied so far stay in target, so the owner of target must release them.
bool copyStringList(ListString* source, ListString** target) {
    ListString** tail = tailLink(target);
    for (; source != nullptr; source = source->next) {
        if (appendListString(tail, source->text.c_str()) != 0) return false;
        // The link just filled now points to the new node, so its next field is the new end. Each
        // append thus starts at the end instead of walking the growing list again.
        tail = &(*tail)->next;
    }
    return true;
}

// A new element holding copies of every field of source, or nullptr when memory runs out.
SchemaElement* copySchemaElement(const SchemaElement* source) {
    // The temporary below is filled by position, so its values must follow the field order of
    // SchemaElement. The four nullptr entries stand for the string lists: copying the source
    // pointers would make two elements free the same nodes.
    SchemaElement* copy = newSchemaElement();
    if (copy == nullptr) return nullptr;
    try {
        *copy = SchemaElement{source->attributeName_,
                              source->attributeType_,
                              source->complexAttributeType_,
                              source->documentation_,
                              source->derivedType_,
                              source->unit_,
                              source->reference_,
                              source->status_,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              source->optional_,
                              source->noOfElements_};
    } catch (const std::bad_alloc&) {
        // The exception comes from building the temporary, before the assignment, so the copy
        // still has its initial empty lists and can be freed normally.
        freeSchemaElement(copy);
        return nullptr;
    }
    // The chain stops at the first failure. Lists filled by then, even partly, already hang on the
    // copy, so freeSchemaElement releases them with it.
    if (!copyStringList(source->enumerations_, &copy->enumerations_) ||
        !copyStringList(source->memberNames_, &copy->memberNames_) ||
        !copyStringList(source->memberClasses_, &copy->memberClasses_) ||
        !copyStringList(source->memberSizes_, &copy->memberSizes_)) {
        freeSchemaElement(copy);
        return nullptr;
    }
    return copy;
}

// Makes a deep copy: every element taken over is itself copied, so neither lookup depends on the
// other's lifetime.
SchemaLookup* copySchemaLookup(const SchemaLookup* source) {
    SchemaLookup* copy = newSchemaLookup();
    if (copy == nullptr) return nullptr;
    try {
        copy->serviceType_ = source->serviceType_;
    } catch (const std::bad_alloc&) {
        freeSchemaLookup(copy);
        return nullptr;
    }
    // Each copy is linked at the end link reached so far: a long lookup is copied in one walk.
    ListSchemaElement** tail = &copy->elementList_;
    for (ListSchemaElement* node = source->elementList_; node != nullptr; node = node->next) {
        // Nodes without an element are skipped, so the copy may be shorter and later elements move
        // up: with an empty second node, the third element becomes the second.
        if (node->pSchemaElement == nullptr) continue;
        // Adding at the end link amounts to appending. With elements A and B, A fills the head
        // link, tail moves to A's next field, and B is linked there, which keeps the order.
        if (addListSchemaElement(tail, node->pSchemaElement) != 0) {
            freeSchemaLookup(copy);
            return nullptr;
        }
        tail = &(*tail)->next;
    }
    return copy;
}

}  // namespace

// ---- SchemaElement ----

SchemaElement* newSchemaElement() {
    auto* element = new (std::nothrow) SchemaElement{};
    // Elements start out as optional; setSchemaElement replaces this with the caller's value.
    if (element != nullptr) element->optional_ = 1;
    return element;
}

// Texts are replaced, but strings are appended to the element's own lists. Pass an element fresh
// from newSchemaElement if its lists are to equal the given ones. The given lists are only read
// and stay with the caller.
int setSchemaElement(SchemaElement* element, const char* attributeName, const char* attributeType,
                     const char* complexAttributeType, const char* documentation,
                     const char* derivedType, const char* unit, const char* reference,
                     const char* status, ListString* enumerations, ListString* memberNames,
                     ListString* memberClasses, ListString* memberSizes, int noOfElements,
                     int optional) {
    if (element == nullptr) return kMissing;
    try {
        element->attributeName_ = orNull(attributeName);
        element->attributeType_ = orNull(attributeType);
        element->complexAttributeType_ = orNull(complexAttributeType);
        element->documentation_ = orNull(documentation);
        element->derivedType_ = orNull(derivedType);
        element->unit_ = orNull(unit);
        element->reference_ = orNull(reference);
        element->status_ = orNull(status);
    } catch (const std::bad_alloc&) {
        // Fields assigned before the exception keep their new values, so after kNoMemory the
        // element may be a mix of old and new. It can still be freed.
        return kNoMemory;
    }
    if (!copyStringList(enumerations, &element->enumerations_) ||
        !copyStringList(memberNames, &element->memberNames_) ||
        !copyStringList(memberClasses, &element->memberClasses_) ||
        !copyStringList(memberSizes, &element->memberSizes_)) {
        return kNoMemory;
    }
    // The two numbers are stored last and so change only when the texts and lists have all been
    // copied.
    element->noOfElements_ = noOfElements;
    element->optional_ = optional;
    return 0;
}

int freeSchemaElement(SchemaElement* element) {
    if (element == nullptr) return kMissing;
    freeListString(&element->enumerations_);
    freeListString(&element->memberNames_);
    freeListString(&element->memberClasses_);
    freeListString(&element->memberSizes_);
    delete element;
    return 0;
}

int printSchemaElement(SchemaElement* element) {
    if (element == nullptr) return kMissing;
    std::printf("\npSchemaElement->attributeName_ = %s", element->attributeName_.c_str());
    std::printf("\npSchemaElement->attributeType_ = %s", element->attributeType_.c_str());
    std::printf("\npSchemaElement->complexAttributeType_ = %s",
                element->complexAttributeType_.c_str());
    std::printf("\npSchemaElement->derivedType_ = %s", element->derivedType_.c_str());
    std::printf("\npSchemaElement->documentation_ = %s", element->documentation_.c_str());
    std::printf("\npSchemaElement->reference_ = %s", element->reference_.c_str());
    std::printf("\npSchemaElement->status_ = %s", element->status_.c_str());
    std::printf("\npSchemaElement->unit_ = %s", element->unit_.c_str());
    printListString(element->enumerations_);
    printListString(element->memberNames_);
    printListString(element->memberClasses_);
    printListString(element->memberSizes_);
    std::printf("\npSchemaElement->noOfElements_ = %d", element->noOfElements_);
    return 0;
}

// Links a copy at the given link, which may be a list's head or the end link of a longer list;
// appendListSchemaElement and copySchemaLookup rely on the latter.
int addListSchemaElement(ListSchemaElement** list, SchemaElement* element) {
    if (list == nullptr || element == nullptr) return kMissing;
    SchemaElement* copy = copySchemaElement(element);
    if (copy == nullptr) return kNoMemory;
    const int result = linkItemNode(list, copy, kNoMemory);
    // When linking fails no node holds the copy, so it must be freed here.
    if (result != 0) freeSchemaElement(copy);
    return result;
}

int appendListSchemaElement(ListSchemaElement** list, SchemaElement* element) {
    // The check is repeated here because tailLink runs before addListSchemaElement could test the
    // list pointer.
    if (list == nullptr || element == nullptr) return kMissing;
    return addListSchemaElement(tailLink(list), element);
}

int countListSchemaElement(ListSchemaElement* list) {
    return countOrCode(list, kMissing);
}

int freeListSchemaElement(ListSchemaElement** list) {
    if (list == nullptr) return kMissing;
    // The nodes own their elements, so each is released with freeSchemaElement, which also clears
    // its string lists.
    deleteNodesWith(*list, &ListSchemaElement::pSchemaElement, freeSchemaElement);
    return 0;
}

int printListSchemaElement(ListSchemaElement* list) {
    if (list == nullptr) return kEmptyList;
    std::printf("\n");
    int position = 1;
    for (; list != nullptr; list = list->next, ++position) {
        std::printf("\n\n\nPrinting Schema Element %d", position);
        // The result is ignored: a node without an element prints just its number, and the walk
        // goes on.
        printSchemaElement(list->pSchemaElement);
    }
    return 0;
}

// ---- SchemaLookup ----

SchemaLookup* newSchemaLookup() {
    return new (std::nothrow) SchemaLookup{};
}

int freeSchemaLookup(SchemaLookup* lookup) {
    if (lookup == nullptr) return kMissing;
    freeListSchemaElement(&lookup->elementList_);
    delete lookup;
    return 0;
}

int printSchemaLookup(SchemaLookup* lookup) {
    if (lookup == nullptr) return kMissing;
    std::printf("\npSchemaLookup->serviceType_ = %s", lookup->serviceType_.c_str());
    printListSchemaElement(lookup->elementList_);
    return 0;
}

// Copies the whole lookup with all its elements, so later changes to the caller's lookup do not
// reach the list.
int addListSchemaLookup(ListSchemaLookup** list, SchemaLookup* lookup) {
    if (list == nullptr || lookup == nullptr) return kMissing;
    SchemaLookup* copy = copySchemaLookup(lookup);
    if (copy == nullptr) return kNoMemory;
    const int result = linkItemNode(list, copy, kNoMemory);
    if (result != 0) freeSchemaLookup(copy);
    return result;
}

// Takes the schema rather than a list address, unlike the other append functions here, and adds at
// the end of its lookupList. Order matters to searches that stop at the first lookup of a service
// type.
int appendListSchemaLookup(Schema* schema, SchemaLookup* lookup) {
    if (schema == nullptr || lookup == nullptr) return kMissing;
    return addListSchemaLookup(tailLink(&schema->lookupList), lookup);
}

int countListSchemaLookup(ListSchemaLookup* list) {
    return countOrCode(list, kMissing);
}

int freeListSchemaLookup(ListSchemaLookup** list) {
    if (list == nullptr) return kMissing;
    deleteNodesWith(*list, &ListSchemaLookup::pSchemaLookup, freeSchemaLookup);
    return 0;
}

int printListSchemaLookup(ListSchemaLookup* list) {
    if (list == nullptr) return kEmptyList;
    for (; list != nullptr; list = list->next) printSchemaLookup(list->pSchemaLookup);
    return 0;
}

// ---- Schema ----

Schema* newSchema() {
    return new (std::nothrow) Schema{};
}

// Releases everything below the schema, so pointers to its lookups or elements become invalid with
// this call.
int freeSchema(Schema* schema) {
    if (schema == nullptr) return kMissing;
    freeListNameSpaceInfo(&schema->nameSpaceInfo);
    freeListSchemaLookup(&schema->lookupList);
    delete schema;
    return 0;
}
