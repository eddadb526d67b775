// Whole-file replacement that a power loss or a kill cannot leave half done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ipdr::detail {

// Largest bookkeeping file (control file, range file, capability file) the exporter reads.
inline constexpr uint64_t kMaxBookkeepingFile = 16u << 20;

// Largest input data file a run reads. A run reads the records from the file as it writes
// them, so this bounds the time a run may take, not its memory.
inline constexpr uint64_t kMaxInputFile = 1u << 30;

// Opens `path` for reading when it is a regular file of at most `limit` bytes, without
// blocking on a FIFO or a device and, unless `followLink` is set, not through a symbolic
// link (the exporter's own files are never links: one would make the run read another
// file into them); -1 otherwise, with errno ENOENT (missing), ELOOP (a link), EINVAL (not a
// regular file), EFBIG (larger than `limit`) or the open error.
int openRegularFile(const std::string& path, uint64_t limit, bool followLink = false);

// Writes `content` to a temporary file in the target's folder, syncs it, renames it over
// `path` and syncs the folder: afterwards `path` holds either its old or its new text, with
// the mode of the file it replaced (a link in its place is replaced, never written
// through). false (errno set, the target untouched) when any step fails.
bool replaceFileAtomically(const std::string& path, std::string_view content);

// Reads the whole regular file into *out, never through a link; false (errno as
// openRegularFile gives it, EFBIG also for a file that grows past `limit` while it is read)
// when it cannot be read.
bool readWholeFile(const std::string& path, std::string* out, uint64_t limit = kMaxBookkeepingFile);

// Creates `path` and its missing parents with `mode`; false when it does not end up a
// directory.
bool makeDirectories(const std::string& path, unsigned mode);

// Opens the input data file `path` (openRegularFile with kMaxInputFile; the caller's file
// may be a link); -1 after printing why it cannot be read to standard error.
int openInputFile(const std::string& path);

// Copies the whole regular file `source` (at most `limit` bytes) into the open file `fd`;
// false (errno) when it cannot be read or `fd` refuses the bytes.
bool copyRegularFile(int source, int fd, uint64_t limit);

}  // namespace ipdr::detail
