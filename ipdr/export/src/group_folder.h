// What a run finds in its group's folder: the documents the control files list, and what
// earlier runs that were killed left behind.
#pragma once

#include <set>
#include <string>

#include "ipdr/export/groups.h"

namespace ipdr::exporter {

// The document paths listed by the group's control files in `folder` (files named by the
// group's prefix, a sequence number as wide as its policy and its suffix).
std::set<std::string> listedDocuments(const std::string& folder, const SubscriptionGroup* group);

// The group's own files in `folder` (its range file, its control files and their pending
// deletions) are no symbolic links: read or replaced through one, a run would take another
// file's text into them. false after printing "[VN-IPDR-FTP] <path> is a symbolic link:
// refused" for the first that is.
bool ownFilesAreFiles(const std::string& folder, const SubscriptionGroup* group);

// Finishes what killed runs left in the group's folder (one of the exporter's own; nothing
// is done in any other); the caller holds the run lock. Control files whose deletion was
// interrupted lose their documents and go. Temporary files (isTemporaryName) of the
// exporter's user are removed in the folder and in the exporter's own folders below it,
// never through a link; a document that a killed run had published but not yet listed (its
// temporary name still links to it) goes with it.
void removeLeftovers(const std::string& folder, const SubscriptionGroup* group);

// Removes the temporary files that killed runs left outside the group folders: those of the
// capability file, the private working copies, and the UUID generator's state files of
// processes that are gone. The caller holds the run lock.
void removeCapabilityLeftovers();

}  // namespace ipdr::exporter
