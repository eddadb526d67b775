// Pieces of an attribute key ("$"-separated: service type, namespace URI, name) and the search
// of the lookup that holds a service type.
#pragma once

#include <string>
#include <string_view>

#include "ipdr/schema.h"

namespace ipdr::detail {

// The n-th (0-based) non-empty "$"-separated piece of a key; empty when there is none.
std::string keyPiece(std::string_view key, int n);
// The first lookup of the schema whose service type equals serviceType, or NULL.
SchemaLookup* findLookup(const Schema* schema, const std::string& serviceType);

}  // namespace ipdr::detail
