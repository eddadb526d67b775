// Process-wide schema version of the service-type reader (the first version attribute it
// meets in the process fixes it).
#pragma once

#include <string>

namespace ipdr::detail {

// "", "3.1" or "3.5".
std::string& descriptorSchemaVersion();
// Counts one more version attribute and returns the count so far.
int countDescriptorVersionAttribute();

}  // namespace ipdr::detail
