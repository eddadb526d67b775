// The names a run accepts from its command line: aliases and document names.
#pragma once

#include <string>
#include <string_view>

namespace ipdr::exporter {

// An alias names a group folder beside the capability file: 1 to 31 letters, digits, '.',
// '_' or '-', neither "." nor "..", no name of a file the exporter keeps there (the
// capability file, its template, the lock file, a group's removal mark) and nothing that
// exists there already as anything but a folder. Prints "[VN-IPDR-FTP] Invalid alias
// name[%s]" when it is not.
bool checkAlias(const std::string& alias);

// A document name (the "-d" text) stays inside the group's folder (it begins with '/' and has
// no ".." component), fits on one line of a control file, names a file (no '/' at its end)
// and has no component beginning with '.', the names of the exporter's temporary files. Prints
// "[VN-IPDR-FTP] Invalid document name[%s]" when it is not.
bool checkDocumentName(const std::string& name);

// True when `name` is the name of a temporary file the exporter makes while it replaces or
// writes the file `base` in the same folder: "." + base + "." + six letters or digits.
bool isTemporaryName(std::string_view name, std::string* base);

}  // namespace ipdr::exporter
