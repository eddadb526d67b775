// The process's line cores.
#include "callmgr/line_cores.h"

TessivoCore ports[MAX_VOIP_PORTS];
