// The phone core's process-wide values that the call manager sets.
#include "phonecore/phone_globals.h"

int g_tessivo_core_ready = 0;
uint8_t g_cw_caller_id[MAX_VOIP_PORTS] = {};
cwmpEvtMsg cwmpSavedEvtMsg = {};
