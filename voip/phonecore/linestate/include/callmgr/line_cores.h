// The process's line cores: one TessivoCore per line, indexed by the line number.
#pragma once

#include "phonecore/line_core.h"

// Element `chid` is line chid's core (g_MaxVoIPPorts of them are in use). Timer callbacks
// and the line-state accessors find a line's core here by its number.
extern TessivoCore ports[MAX_VOIP_PORTS];
