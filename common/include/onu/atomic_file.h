// Descriptor ownership and the sync-and-rename steps that replace a file atomically.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace onu {

// Owns a file descriptor: closes it on scope exit unless released or closed before.
class UniqueFd {
  public:
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const noexcept { return fd_; }
    // Gives the descriptor up to the caller.
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; true when the close succeeded.
    bool close() noexcept;

  private:
    int fd_;
};

// Writes all `size` bytes to `fd`, retrying after signals; false on a write error.
bool writeAll(int fd, const void* data, std::size_t size);

// Finishes replacing `target` with a file that `fill` writes into the open temporary file
// `temp`. The temporary file is named `tempName` in the same folder as `target`; both names
// are relative to `folderFd` (AT_FDCWD: plain paths). The temporary file is synced, closed
// and renamed over `target`, then the folder is synced so that the rename survives a power
// loss. false when a step fails: the temporary file is then removed (errno kept) and
// `target` keeps its old content.
bool commitReplacement(UniqueFd& temp, int folderFd, const std::string& tempName,
                       const std::string& target, const std::function<bool(int fd)>& fill);

}  // namespace onu
