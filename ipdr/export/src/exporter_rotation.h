// The rotation step shared by rotateControlFile and the run's check of its control file.
#pragma once

#include "ipdr/export/control_files.h"
#include "ipdr/export/error_list.h"
#include "ipdr/export/groups.h"

namespace ipdr::exporter {

// Closes `file` (unless it holds its closing line already), advances the range file's
// last number and, once ten control files are kept, deletes the oldest ones with their
// documents and advances the first number. `announce` prints the rotation's lines.
// false (error in `list`) when a step fails.
bool finishControlFile(ListErrorNode* list, ControlFile* file, SubscriptionGroup* group,
                       bool announce);

}  // namespace ipdr::exporter
