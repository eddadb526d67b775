// The rotation step shared by rotateControlFile and the run's check of its control file.
#pragma once

#include "ipdr/export/control_files.h"
#include "ipdr/export/error_list.h"
#include "ipdr/export/groups.h"

#include <cstdint>
#include <string>

namespace ipdr::exporter {

// Closes `file` (unless it holds its closing line already) and advances the range file's
// last number. `announce` prints the rotation's lines. false (error in `list`) when a step
// fails; the control file is closed before the number moves, so a run stopped in between
// finds it closed and finishes the step.
[[nodiscard]] bool closeControlFile(ListErrorNode* list, ControlFile* file,
                                    SubscriptionGroup* group, bool announce);

// closeControlFile, then trimControlFiles up to the new last number.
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
