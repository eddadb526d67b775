// Safe access to the UUID generator's small files in their shared folder: the folder is
// created private when missing and refused when it is a symlink, another user's or
// writable by everyone; files are never followed through symlinks and are replaced
// atomically.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ipdr::detail {

// Reads up to `size` bytes of the file at the fixed path `fixedPath` (under ONU_ROOT);
// bytes the file lacks are zero. False when the file cannot be opened safely.
bool readUuidFile(const char* fixedPath, std::uint8_t* bytes, std::size_t size);

// Replaces the file at `fixedPath` with `size` bytes: written to a temporary file in the
// same folder, synced and renamed over the old one, so the old content stays whole until
// the new one is complete. False when nothing was saved.
bool replaceUuidFile(const char* fixedPath, const std::uint8_t* bytes, std::size_t size);

}  // namespace ipdr::detail
