// Schema element search by attribute key: positions, element copies, key pieces and the
// type, derived type and documentation of a key's element.
#include <string>
#include <string_view>

#include "ipdr/context.h"
#include "ipdr/validation.h"
#include "schema_key_pieces.h"

namespace {

// Finds schema elements by attribute key and returns their position, a copy or one of their texts.
// The first piece of the key selects a lookup by service type, and the whole key is then compared
// with the attribute names in it. The text getters go through getSchemElementFromAttributeName
// with a temporary element. A key that matches nothing is not an error and gives 0; failures
// return 2 and store a code if the caller supplied a place for it.
int fail(int* errorCode, int code) {
    if (errorCode) *errorCode = code;
    return 2;
}

// The element of the key in the first lookup of its service type, with its 1-based place.
SchemaElement* findElement(IPDRCommonParameters* context, const char* key, int* place,
                           bool* lookupFound) {
    *lookupFound = false;
    SchemaLookup* lookup =
        ipdr::detail::findLookup(context->pSchema, ipdr::detail::keyPiece(key, 0));
    // Without a lookup, place is not written, so callers must test lookupFound before using it.
    if (!lookup) return nullptr;
    *lookupFound = true;
    int position = 0;
    for (ListSchemaElement* n = lookup->elementList_; n; n = n->next) {
        // Nodes without an element count too, so the place is the position in the list itself.
        ++position;
        // Compares the full key, not its name piece: for "S$ns$x" the lookup is found by "S", but
        // the element must be named "S$ns$x".
        if (n->pSchemaElement && n->pSchemaElement->attributeName_ == key) {
            *place = position;
            return n->pSchemaElement;
        }
    }
    *place = 0;
    return nullptr;
}

// Looks the key's element up and copies one of its texts into out (unchanged when none).
int copyElementText(IPDRCommonParameters* context, const char* key, std::string* out,
                    std::string SchemaElement::*field, int* errorCode) {
    if (!context || !key || !out) return fail(errorCode, 20);
    // A temporary element receives a full copy and must be freed on each path below.
    SchemaElement* element = newSchemaElement();
    if (!element) return fail(errorCode, 61);
    int result = getSchemElementFromAttributeName(context, element, key, errorCode);
    if (result == 1) errorHandler(context, errorCode, "getSchemElementFromAttributeName");
    if (result == 2) {
        exceptionHandler(context, errorCode, "getSchemElementFromAttributeName");
        freeSchemaElement(element);
        return 2;
    }
    // A search without a match also returns 0 and leaves the fresh element's name empty, so the
    // name shows whether there is a text to copy. The copy into out must precede the free.
    if (!element->attributeName_.empty()) *out = element->*field;
    freeSchemaElement(element);
    return 0;
}

}  // namespace

namespace ipdr::detail {

// For "a$$b$c" and n = 1, a is piece 0, the gap between the two separators is skipped without
// counting, and b is returned. A negative n matches nothing and gives an empty string.
std::string keyPiece(std::string_view key, int n) {
    std::string_view::size_type at = 0;
    int index = 0;
    while (at < key.size()) {
        std::string_view::size_type end = key.find('$', at);
        // The last piece has no separator after it and ends with the key; at then passes the size,
        // which ends the loop.
        if (end == std::string_view::npos) end = key.size();
        if (end > at) {
            if (index == n) return std::string(key.substr(at, end - at));
            ++index;
        }
        at = end + 1;
    }
    return {};
}

// A null schema counts as one without lookups. If two lookups share a service type, the later one
// is never reached, so elements found only there stay hidden from findElement.
SchemaLookup* findLookup(const Schema* schema, const std::string& serviceType) {
    if (!schema) return nullptr;
    for (ListSchemaLookup* n = schema->lookupList; n; n = n->next)
        if (n->pSchemaLookup && n->pSchemaLookup->serviceType_ == serviceType)
            return n->pSchemaLookup;
    return nullptr;
}

}  // namespace ipdr::detail

int getAttributePositionFromSchema(IPDRCommonParameters* context, const char* key, int* position,
                                   int* errorCode) {
    if (!context || !key || !position) return fail(errorCode, 20);
    bool lookupFound = false;
    int place = 0;
    findElement(context, key, &place, &lookupFound);
    // With no lookup for the service type, position keeps its old value. With a lookup but no such
    // element it becomes 0, and otherwise it counts from 1. The return value is 0 in all three
    // cases.
    if (lookupFound) *position = place;
    return 0;
}

int getSchemElementFromAttributeName(IPDRCommonParameters* context, SchemaElement* element,
                                     const char* key, int* errorCode) {
    if (!context || !element || !key) return fail(errorCode, 20);
    bool lookupFound = false;
    int place = 0;
    const SchemaElement* found = findElement(context, key, &place, &lookupFound);
    // Not found leaves the element untouched and still returns 0, so the caller must inspect the
    // element to tell.
    if (!found) return 0;
    // Copies texts and lists, so the result does not depend on the schema's lifetime. The lists
    // are appended, so the caller should pass a fresh element.
    if (setSchemaElement(element, found->attributeName_.c_str(), found->attributeType_.c_str(),
                         found->complexAttributeType_.c_str(), found->documentation_.c_str(),
                         found->derivedType_.c_str(), found->unit_.c_str(),
                         found->reference_.c_str(), found->status_.c_str(), found->enumerations_,
                         found->memberNames_, found->memberClasses_, found->memberSizes_,
                         found->noOfElements_, found->optional_) != 0)
        return fail(errorCode, 61);
    return 0;
}

int getServiceTypeFromAttributeName(std::string* serviceType, const char* key, int* errorCode) {
    if (!serviceType || !key) return fail(errorCode, 20);
    *serviceType = ipdr::detail::keyPiece(key, 0);
    return 0;
}

// The name is the third non-empty piece: "S$ns$x" gives x, while "S$ns" gives an empty string and
// still returns 0.
int getElementNameFromAttributeName(std::string* name, const char* key, int* errorCode) {
    if (!name || !key) return fail(errorCode, 20);
    *name = ipdr::detail::keyPiece(key, 2);
    return 0;
}

// The member pointer selects the text to copy. If the key has no element, type keeps its old
// content and the result is 0, so set it beforehand to recognise that case.
int getSchemaAttributeType(IPDRCommonParameters* context, const char* key, std::string* type,
                           int* errorCode) {
    return copyElementText(context, key, type, &SchemaElement::attributeType_, errorCode);
}

int getSchemaDerivedType(IPDRCommonParameters* context, const char* key, std::string* type,
                         int* errorCode) {
    return copyElementText(context, key, type, &SchemaElement::derivedType_, errorCode);
}

int getSchemaDocumentation(IPDRCommonParameters* context, const char* key,
                           std::string* documentation, int* errorCode) {
    return copyElementText(context, key, documentation, &SchemaElement::documentation_, errorCode);
}
