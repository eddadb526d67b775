// A document written under a temporary name in its folder until it is listed.
#include "document_publish.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "onu/atomic_file.h"

namespace ipdr::exporter {
namespace {

using onu::UniqueFd;

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncPath(const std::string& path, int flags) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
    if (fd.get() < 0) return false;
    bool synced = ::fsync(fd.get()) == 0;
    return fd.close() && synced;
}

// Gives the file `from` the name `to` as well, failing when `to` exists. A file system
// without hard links gets a rename that does not replace; the temporary name is then gone.
bool linkWithoutReplacing(const std::string& from, const std::string& to, bool* linked) {
    *linked = ::link(from.c_str(), to.c_str()) == 0;
    if (*linked || (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)) return *linked;
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

PendingDocument::~PendingDocument() {
    // Whatever the run did not list goes: a document it published and the temporary name.
    if (kept_) return;
    if (published_) ::unlink(path_.c_str());
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool PendingDocument::create(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string temporary = folder + "." + name + ".XXXXXX";
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) return false;
    path_ = path;
    temporary_ = temporary;
    // The mode a plain create gives (0666 less the umask), so that a collector can read it.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd.get(), static_cast<mode_t>(0666 & ~mask)) == 0;
}

bool PendingDocument::publish() {
    if (temporary_.empty() || !syncPath(temporary_, O_RDONLY)) return false;
    bool linked = false;
    if (!linkWithoutReplacing(temporary_, path_, &linked)) return false;
    published_ = true;
    if (!linked) temporary_.clear();
    // The new name survives a power loss before the control file lists it.
    syncPath(folderOf(path_), O_RDONLY | O_DIRECTORY);
    return true;
}

bool PendingDocument::keep() {
    kept_ = true;
    return temporary_.empty() || ::unlink(temporary_.c_str()) == 0;
}

}  // namespace ipdr::exporter
