// The registration status file "/tmp/voipstatus", reset to "0000" at every start.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "callmgr/app_main.h"
#include "onu/rooted_path.h"

void qlx_voipstatus_reset(void) {
    const std::string path = onu::rootedPath("/tmp/voipstatus");
    std::printf("Reset register status...\n");
    // Never through a link: the daemon runs as root and /tmp is everybody's.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::printf("Warning: cannot open %s. Limited output.\n", path.c_str());
        std::printf("\nerrno=%d\n", errno);
        std::fflush(stdout);
        return;
    }
    if (write(fd, "0000", 4) != 4) std::printf("\nerrno=%d\n", errno);
    close(fd);
    std::fflush(stdout);
}
