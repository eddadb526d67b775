// Counting the lines of a control file without printing anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ipdr::detail {

// Counts the document lines and the "Version 3" lines of the control file at `path`
// (lines end at a line feed or a carriage return); false when it cannot be read.
bool countControlFileLines(const std::string& path, int32_t* documents, int32_t* versions);

// Appends the document lines of the control file at `path` (every line that is not
// "Version 3"); false when it cannot be read.
bool readDocumentLines(const std::string& path, std::vector<std::string>* documents);

// The name under which a control file waits while its documents are deleted: "." before
// its name and this suffix after it, in the same folder.
inline constexpr std::string_view kPendingDeletionSuffix = ".deleting";
std::string pendingDeletionPath(const std::string& controlFile);

// Removes the documents that the control file waiting at `pending` lists inside its folder,
// then the file itself; false when it cannot be read or something it lists (or the file
// itself) could not be removed: it then stays for the next run to finish.
bool finishPendingDeletion(const std::string& pending);

enum class ControlFileRemoval { Removed, Missing, Failed };

// Deletes the control file at `location` with its documents (a deletion of it left pending
// is finished first): Removed, Missing when there is no such control file (any pending
// deletion of it finished), Failed when it or one of its documents is still on disk.
ControlFileRemoval removeControlFile(const std::string& location);

}  // namespace ipdr::detail
