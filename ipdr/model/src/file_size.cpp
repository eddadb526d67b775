// Size of a file as the file system reports it.
#include <sys/stat.h>

#include "ipdr/conversions.h"

std::int64_t getFileSize(const char* path) {
    struct stat info {};
    if (!path || stat(path, &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_size);
}
