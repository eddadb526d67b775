// The folders the exporter writes in: the capability folder with the group folders beside
// it, each group's folder (the "-c" folder and the alias) and the folders of its documents.
//
// Each is a real folder (never a symbolic link) of the exporter's own user that no other
// user may write, so that no other process can swap it, or a folder in it, for a link that
// would steer the run's writes, reads or deletions elsewhere. Any other folder is refused
// with "[VN-IPDR-FTP] Folder <path> <why>: refused" before the run changes anything in it.
// Once a folder is checked, only the exporter's user can change what is in it, so the run
// goes on by path.
#pragma once

#include <string>
#include <vector>

namespace ipdr::exporter {

// The mode of the folders the exporter makes: its group may not write them either.
inline constexpr unsigned kOwnFolderMode = 0755;

enum class FolderCheck { Own, Missing, Refused };

// Checks the folder `path`; with `create`, a missing one is made first (its parent must
// exist). Missing when it is not there (nothing printed); Refused after printing why.
FolderCheck checkOwnFolder(const std::string& path, bool create);

// Every folder below `top`, walked without following links, is one of the exporter's own,
// and no entry is a symbolic link (the exporter makes none); false after printing the first
// that is not. A group's removal deletes nothing of another user's, and nothing planted.
bool ownFoldersBelow(const std::string& top);

// The folders between the group folder `groupFolder` and the document `documentName` (the
// "-d" text, beginning with '/'), outermost first: "<group>/report", "<group>/report/CSV"
// for "/report/CSV/d1.csv".
std::vector<std::string> documentFolders(const std::string& groupFolder,
                                         const std::string& documentName);

// The names in the open folder `fd` (which stays open and keeps its place), "." and ".."
// left out; *complete (when given) is false when the folder could not be read to its end.
std::vector<std::string> folderEntries(int fd, bool* complete = nullptr);

// True when `a` and `b` name the same existing folder.
bool sameFolder(const std::string& a, const std::string& b);

}  // namespace ipdr::exporter
