// The current working directory in a new buffer.
#include <unistd.h>

#include "phonecore/uglib.h"
#include "sipcore/alloc.h"

namespace {
constexpr std::size_t kDirectorySize = 100;
}  // namespace

extern "C" char* get_current_dir_name(void) noexcept {
    char* directory = static_cast<char*>(sipc_mem_alloc(kDirectorySize));
    if (directory && !getcwd(directory, kDirectorySize)) {
        sipc_mem_release(directory);
        return nullptr;
    }
    return directory;
}
