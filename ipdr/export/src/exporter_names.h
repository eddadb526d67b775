// The names a run accepts from its command line (aliases and document names), and the names
// of the files the exporter keeps, which no document may take.
#pragma once

#include <string>
#include <string_view>

#include "ipdr/export/groups.h"

namespace ipdr::exporter {

// The control-file naming of the groups a run creates: the alias and "-", a sequence number
// as wide as this policy, this suffix.
inline constexpr const char* kNewGroupPolicy = "NNNNNN";
inline constexpr const char* kNewGroupSuffix = ".ctrl";

// An alias names a group folder beside the capability file: 1 to 31 letters, digits, '.',
// '_' or '-', neither "." nor "..", no name of a file the exporter keeps there (the
// capability file, its template, the lock file, a group's removal mark) and nothing that
// exists there already as anything but a folder or a link (a link is refused as a folder
// the run will not write in). Prints "[VN-IPDR-FTP] Invalid alias name[%s]" when it is not.
bool checkAlias(const std::string& alias);

// A document name (the "-d" text) stays inside the group's folder (it begins with '/' and has
// no ".." component), fits on one line of a control file, names a file (no '/' at its end),
// has no component beginning with '.' (the exporter's temporary files, removal marks and
// deletions) and does not end in a name of the exporter's own files (documentNamesOwnFile,
// for a group made for `alias`). Prints "[VN-IPDR-FTP] Invalid document name[%s]" when it is
// not.
bool checkDocumentName(const std::string& name, const std::string& alias);

// True when the last component of the document name `name` is a name the exporter gives its
// own files: a control file or the range file of `group`, or a file of the capability or
// working folder. Such a document would later be taken for that file. Prints "[VN-IPDR-FTP]
// Invalid document name[%s]" when it is.
bool documentNamesOwnFile(const std::string& name, const SubscriptionGroup* group);

// True when `name` is a control-file name of `group`: its prefix, a sequence number as wide
// as its name policy, its suffix.
bool isControlFileName(std::string_view name, const SubscriptionGroup* group);

// True when `name` is the name of a temporary file the exporter makes while it replaces or
// writes the file `base` in the same folder: "." + base + "." + six letters or digits.
bool isTemporaryName(std::string_view name, std::string* base);

}  // namespace ipdr::exporter
