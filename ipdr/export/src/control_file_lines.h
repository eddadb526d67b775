// Counting the lines of a control file without printing anything.
#pragma once

#include <cstdint>
#include <string>

namespace ipdr::detail {

// Counts the document lines and the "Version 3" lines of the control file at `path`
// (lines end at a line feed or a carriage return); false when it cannot be read.
bool countControlFileLines(const std::string& path, int32_t* documents, int32_t* versions);

}  // namespace ipdr::detail
