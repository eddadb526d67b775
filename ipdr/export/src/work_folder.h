// The exporter's working folder "/tmp/ipdr" in the shared "/tmp": opened once, checked to be
// a private folder of this user, and used only through that descriptor.
#pragma once

#include <string_view>

namespace ipdr::exporter {

// Opens "/tmp/ipdr" (made first with mode 0700, parents as needed, when `create` is set and
// it is missing). -1 after printing why to standard error when it cannot be opened or is a
// symbolic link, no folder, not owned by this user or writable by every user: another
// process could then swap the files in it.
int openWorkFolder(bool create);

// Creates a file of this run's own in the open folder `folderFd` ("." + base + "." + six
// random letters or digits, never through a link) and removes its name again at once, so
// that nothing can open it by name; the file lives on through the descriptor returned. -1
// (errno) when it cannot be made or its name cannot be removed (the next run removes it).
int createUnnamedFile(int folderFd, std::string_view base);

}  // namespace ipdr::exporter
