// A folder of this user's own in a place every process may write (such as "/tmp").
//
// Opened once, without following a symbolic link, and checked to be a real folder owned by
// this user that others cannot write; the files in it are then used through the descriptor
// (openat and its kin), so another process can neither swap the folder nor the files in it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace onu {

// Opens the folder `root` + `folder` (`folder` absolute, `root` without a trailing '/').
// With `create`, the missing components of `folder` are made first with mode 0700. -1 when
// it cannot be opened or is a symbolic link, no folder, another user's or writable by
// everyone (with `noGroupWrite`, also when its group may write it); *why (when given) then
// says which, as a phrase ("is a symbolic link").
int openPrivateFolder(const std::string& root, std::string_view folder, bool create,
                      const char** why, bool noGroupWrite = false);

// Opens the folder `path` as openPrivateFolder does (its last component never through a
// link, checked with `noGroupWrite` set), where only the folder itself is made, with mode
// `createMode`, when it is missing and `createMode` is not 0; its parent must exist. -1 with
// *why as openPrivateFolder says; errno is ENOENT only when the folder is missing.
int openOwnFolder(const std::string& path, mode_t createMode, const char** why);

// Why the open folder `fd` is no private folder of this user ("is not owned by this user",
// "is writable by other users", "is not a folder"), or nullptr when it is one.
const char* foreignFolderReason(int fd, bool noGroupWrite);

}  // namespace onu
