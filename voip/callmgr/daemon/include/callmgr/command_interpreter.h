// The text command interpreter: the line logic's and the control FIFO's commands ("call",
// "localcall", "answer", "terminate", "quit", "proxy", "call-logs", "ipv6", DTMF keys).
#pragma once

#include "phonecore/line_core.h"

// Runs one command for session `ssid` of the line; 0 for "quit", else 1.
int tessivoc_command_run(TessivoCore* lc, int ssid, const char* text);
