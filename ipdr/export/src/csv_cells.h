// Cells of the document-to-CSV reader: record values in the writer's input syntax.
#pragma once

#include <string>

#include "ipdr/records.h"
#include "ipdr/values.h"

namespace ipdr::detail {

// The cell text of one value of `attribute` (a scalar, "(e;e)" array, "[m;m]" structure or
// "([..];[..])" array of structures), read back by the writer as the same value.
std::string cellText(const IPDRDataNode* value, const AttributeDescriptor* attribute,
                     ListAttributeDescriptor* definitions);

}  // namespace ipdr::detail
