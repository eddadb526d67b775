// The number of telephone lines.
#include "callmgr/voip_ports.h"

extern "C" {
int g_MaxVoIPPorts = 1;
}
