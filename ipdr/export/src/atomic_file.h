// Whole-file replacement that a power loss or a kill cannot leave half done.
#pragma once

#include <string>
#include <string_view>

namespace ipdr::detail {

// Writes `content` to a temporary file in the target's folder, syncs it, renames it over
// `path` and syncs the folder: afterwards `path` holds either its old or its new text.
// false (errno set, the target untouched) when any step fails.
bool replaceFileAtomically(const std::string& path, std::string_view content);

// Like replaceFileAtomically with the bytes of the file `source`.
bool copyFileAtomically(const std::string& source, const std::string& path);

// Reads the whole file into *out; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string* out);

// Creates `path` and its missing parents with `mode`; false when it does not end up a
// directory.
bool makeDirectories(const std::string& path, unsigned mode);

}  // namespace ipdr::detail
