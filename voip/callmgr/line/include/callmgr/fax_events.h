// Fax and modem detection on a line's call.
#pragma once

#include "phonecore/line_core.h"

// Polls the line's fax and modem events and switches the call's media.
void CheckFaxOnCall(TessivoCore* lc);
