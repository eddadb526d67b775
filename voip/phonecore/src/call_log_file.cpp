// The call-log file of a line, rewritten whole after each completed call.
#include "phonecore/call_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "onu/rooted_path.h"
#include "phonecore/calls.h"
#include "phonecore/daemon_hooks.h"
#include "sipcore/alloc.h"

std::string tessivo_call_log_path(int chid) {
    return onu::rootedPath("/tmp/call_log") + "_p" + std::to_string(chid);
}

int tessivo_call_log_write_file(TessivoCore* lc) {
    tessivo_daemon_hooks_get()->notify_cwmp_line_status();
    const std::string path = tessivo_call_log_path(lc->chid);
    // A link planted at the fixed path in /tmp is refused, never followed.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) close(fd);
        std::printf("Warning: cannot open %s. Limited output.\n", path.c_str());
        return -1;
    }
    lc->missed_calls = 0;
    for (int pos = 0; sipc_list_past_end(&lc->call_logs, pos) == 0; ++pos) {
        char* row = tessivo_call_log_format_row(
            static_cast<const tessivo_call_log*>(sipc_list_element_at(&lc->call_logs, pos)));
        if (row != nullptr) std::fprintf(file, "%s\n", row);
        sipc_mem_release(row);
    }
    std::fclose(file);
    return 0;
}
