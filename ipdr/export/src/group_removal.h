// Removing a group so that a run stopped part way is finished by the next run: the group's
// folder is first renamed to a removal mark, which stays until everything in it is gone.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "ipdr/export/capability.h"

namespace ipdr::exporter {

// True when the capability file in memory lists a group `alias`.
bool advertises(const CapabilityFile* file, const std::string& alias);

// The removal mark of group `alias` beside the group folders: "/var/tmp/ipdr/.<alias>.removing".
std::string removalMarkPath(const std::string& alias);

// True when `name` (a name in the capability folder) is a removal mark; its alias goes to
// *alias.
bool isRemovalMarkName(std::string_view name, std::string* alias);

// Marks group `alias` as being removed: its folder is renamed to the mark (an empty mark is
// made when it has no folder) and the rename is synced. false (errno set, nothing marked)
// when that fails.
bool markGroupRemoval(const std::string& alias);

// Takes a mark back after the capability file could not be rewritten: the folder gets its
// name again.
void unmarkGroupRemoval(const std::string& alias);

// Removes the marked folder with everything in it, the mark itself last; false when
// something is left.
bool removeMarkedFolder(const std::string& alias);

// Finishes every removal that a stopped run left marked: the group leaves the capability file
// (when it is still there) and its marked folder goes. The caller holds the run lock. Returns
// the aliases whose removal was finished; a removal that cannot be finished now (the
// capability file cannot be read or written) stays marked for a later run.
std::set<std::string> finishPendingRemovals();

}  // namespace ipdr::exporter
