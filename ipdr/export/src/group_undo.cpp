// Taking back the folders of a group that a failed run could not name.
#include "group_undo.h"

#include <unistd.h>

#include <cstdio>

namespace ipdr::exporter {

GroupUndo::~GroupUndo() {
    if (named_ || folders_.empty()) return;
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
        ::rmdir(folder->c_str());
    }
    std::fprintf(stderr, "[VN-IPDR-FTP] The folders made for group %s go again\n", alias_.c_str());
}

}  // namespace ipdr::exporter
