// Writing the capability file anew from the groups in memory.
#pragma once

#include "ipdr/export/capability.h"
#include "ipdr/export/error_list.h"

namespace ipdr::exporter {

// Replaces the capability file with the text of `file` in one step; false after printing
// "create %s fail" and adding the error under `label` to `list`.
bool rewriteCapabilityFile(const CapabilityFile* file, ListErrorNode* list, const char* label);

}  // namespace ipdr::exporter
