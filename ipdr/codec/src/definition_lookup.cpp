// Look-up of attribute and structure definitions by name, shared by the XDR and XML codecs.
#include "definition_lookup.h"

namespace ipdr::detail {

// Matches names in two passes, first exactly over the whole list and then by the part after the
// colon, so that prefixed and unprefixed spellings of one name still meet. Lists are walked in
// order, and the pointers returned point into the caller's list.
std::string localName(const std::string& name) {
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

AttributeDescriptor* findDescriptor(ListAttributeDescriptor* list, const std::string& name) {
    for (ListAttributeDescriptor* node = list; node != nullptr; node = node->next) {
        if (node->pAttributeDescriptor != nullptr &&
            node->pAttributeDescriptor->attributeName == name) {
            return node->pAttributeDescriptor;
        }
    }
    return nullptr;
}

AttributeDescriptor* findDefinition(ListAttributeDescriptor* list, const std::string& name) {
    if (AttributeDescriptor* exact = findDescriptor(list, name); exact != nullptr) return exact;
    const std::string wanted = localName(name);
    for (ListAttributeDescriptor* node = list; node != nullptr; node = node->next) {
        AttributeDescriptor* d = node->pAttributeDescriptor;
        if (d == nullptr) continue;
        const std::string& n = d->attributeName;
        const auto dollar = n.rfind('$');
        // A key name such as "a$p:b" is cut after its last '$' to "p:b" and then to "b", so a
        // search for "q:b" finds it.
        if (localName(dollar == std::string::npos ? n : n.substr(dollar + 1)) == wanted) return d;
    }
    return nullptr;
}

}  // namespace ipdr::detail
