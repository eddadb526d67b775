// Look-up of attribute and structure definitions by name, shared by the XDR and XML codecs.
#ifndef IPDR_CODEC_SRC_DEFINITION_LOOKUP_H
#define IPDR_CODEC_SRC_DEFINITION_LOOKUP_H

#include <string>

#include "ipdr/records.h"

namespace ipdr::detail {

// `name` without its "prefix:".
std::string localName(const std::string& name);

// The first descriptor of `list` with the name, or NULL.
AttributeDescriptor* findDescriptor(ListAttributeDescriptor* list, const std::string& name);

// The definition of `name` in `list`: the descriptor of that name, else the first whose name
// (or last "$" piece of a key name) has the same local name. Service definitions name
// members with and without their namespace prefix, and a structure type learned from a
// document keeps the prefix of the attribute that announced it.
AttributeDescriptor* findDefinition(ListAttributeDescriptor* list, const std::string& name);

}  // namespace ipdr::detail

#endif
