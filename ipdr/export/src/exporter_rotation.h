// The rotation step shared by rotateControlFile and the run's check of its control file.
#pragma once

#include "ipdr/export/control_files.h"
#include "ipdr/export/error_list.h"
#include "ipdr/export/groups.h"

#include <cstdint>
#include <string>

namespace ipdr::exporter {

// Closes `file` (unless it holds its closing line already), advances the range file's
// last number and, once ten control files are kept, deletes the oldest ones with their
// documents and advances the first number. `announce` prints the rotation's lines.
// false (error in `list`) when a step fails.
[[nodiscard]] bool finishControlFile(ListErrorNode* list, ControlFile* file,
                                     SubscriptionGroup* group, bool announce);

// Deletes the oldest control files (with their documents) while ten or more lie between the
// range file's first number and `last`, then advances the first number. A run stopped after
// a deletion and before the first number moved leaves the range naming a deleted file; the
// next run calls this before filing, so the range never stays behind.
[[nodiscard]] bool trimControlFiles(ListErrorNode* list, SubscriptionGroup* group,
                                    const std::string& rangePath, int32_t last, bool announce);

// rotateControlFile: once `file` holds ten documents it is closed and the range file and
// the kept control files move on. false after printing the error when a step failed (the
// next run finishes it); a run that hit it does not report success.
[[nodiscard]] bool rotateAfterFiling(ControlFile* file, SubscriptionGroup* group);

}  // namespace ipdr::exporter
