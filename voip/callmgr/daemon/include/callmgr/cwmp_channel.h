// The TR-069 channel: the 640-byte records exchanged with the unit's TR-069 client over
// Unix datagram sockets ("/var/duziz.iridi", the call manager's, and
// "/var/cwmpclient.chanl", the client's), and the unsolicited line-status record sent
// after every call-log write.
//
// The main loop owns only the waiting: it opens the socket at every full initialisation,
// waits on it with its other descriptors, hands it to cwmp_channel_receive() when it is
// readable, and closes it in the orderly stop. The socket file is made with mode 0600.
#pragma once

#include "phonecore/phone_globals.h"

// Opens the call manager's socket (removing a stale socket file first); the descriptor,
// or -1 after logging (the main loop then runs without it).
int cwmp_channel_open(void);
// Receives one record from the readable socket and answers it.
void cwmp_channel_receive(int socket);
// Closes the socket (-1 is accepted).
void cwmp_channel_close(int socket);

// Handles one received record and sends the answer to the client.
void solarSendResponseToCwmp(cwmpEvtMsg* record);
// Sends the unsolicited line-status record (the phone core's hook after each call-log
// write).
void solarNotifyCwmpLineStatus(void);
