// The check that an attribute list holds no name twice.
#include <string_view>
#include <unordered_set>

#include "ipdr/typekey.h"

// Passes once over the list, adding names to a hash set until one is already there; the context is
// only tested for null.
int validateAttributeName(IPDRCommonParameters* context, const ListAttributeDescriptor* list,
                          int* errorCode) {
    if (!context || !list) {
        if (errorCode) *errorCode = 20;
        return 2;
    }
    // Holds views into the descriptors' own text, not copies.
    std::unordered_set<std::string_view> seen;
    for (; list; list = list->next) {
        if (!list->pAttributeDescriptor) continue;
        // insert() yields false for a name already held: a, b, a stops at the third node.
        if (!seen.insert(list->pAttributeDescriptor->attributeName).second) {
            if (errorCode) *errorCode = 48;
            return 2;
        }
    }
    return 0;
}
