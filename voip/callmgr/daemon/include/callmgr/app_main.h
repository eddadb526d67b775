// The call manager daemon's spine: full initialisation, the main loop, the orderly stop,
// the watchdog feeding and the per-line command texts the line logic writes.
#pragma once

#include "phonecore/line_core.h"

// Per line: the text command the line logic leaves for the interpreter; empty when its
// first byte is 0.
extern char g_line_command[MAX_VOIP_PORTS][TESSIVO_COMMAND_SIZE];
// The session the line logic works on (0, 1, or -1 for none), shared by all lines.
extern int g_line_session;

// Full initialisation of lines, SIP layer and timers; 0, or -1 when a SIP listening socket
// could not be opened (a restart is then scheduled).
int app_init(TessivoCore* ports);
// The main loop; 0 when it ends, -1 when the netlink socket cannot be set up.
int app_run(void);
// Orderly stop of the phone side; -1 when the SIP layer is not up, else 0.
int app_uninit(TessivoCore* ports);
// The watchdog timer's callback.
int qlx_tessivo_watchdog_hander(int unused);
// Writes "0000" into the registration status file.
void qlx_voipstatus_reset(void);
// Publishes the line's first-choice codec to the OMCI side.
void setOmciCodecUsed(int chid);

// The daemon's whole life, for the program solar: start-up from the command line, the main
// loop, the orderly stop. The exit status: 0 after "q" or SIGINT/SIGTERM, 1 when the
// daemon could not start or its main loop failed, 2 for a refused command line, 255 for a
// unit whose line count or configuration segment is unusable.
int solar_main(int argc, char** argv);
