// The registration status file "/tmp/voipstatus", reset to "0000" at every start.
#include <cstdio>

#include "callmgr/app_main.h"
#include "phonecore/voip_status_file.h"

void qlx_voipstatus_reset(void) {
    std::printf("Reset register status...\n");
    // Never through a link (the daemon runs as root and /tmp is everybody's); the phone
    // core writes the file the same way.
    tessivo_voipstatus_reset();
    std::fflush(stdout);
}
