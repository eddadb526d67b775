// The TR-069 channel: the call manager's datagram socket "/var/duziz.iridi", on which the
// TR-069 client asks for the voice lines' status and statistics and starts line tests,
// and the answers (and an unsolicited line status after every call-log write) sent to the
// client's socket "/var/cwmpclient.chanl". Both paths lie under ONU_ROOT. Main thread
// only.
//
//   int fd = cwmp_channel_open();          // at each full initialisation
//   ... when fd is readable: cwmp_channel_receive(fd);
//   cwmp_channel_close(fd);
#pragma once

#include "callmgr/cwmp_record.h"

inline constexpr const char* CWMP_DAEMON_SOCKET = "/var/duziz.iridi";
inline constexpr const char* CWMP_CLIENT_SOCKET = "/var/cwmpclient.chanl";

// Binds the call manager's socket (an old one at the path is removed first; mode 0600)
// and installs the phone core's hook that sends the unsolicited line status. The
// descriptor, or -1 after the warning "open IPC socket fail: %s\n" or
// "bind IPC socket fail: %s\n".
int cwmp_channel_open(void);
void cwmp_channel_close(int fd);

// Receives one request and answers it; a datagram shorter than 2 bytes is dropped.
void cwmp_channel_receive(int fd);

// Handles one record (request) and sends the answer its event code calls for.
void solarSendResponseToCwmp(cwmpEvtMsg* msg);
// Sends the unsolicited line-status record.
void solarNotifyCwmpLineStatus(void);
