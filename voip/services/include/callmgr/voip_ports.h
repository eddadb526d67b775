// The number of telephone lines of the unit.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The number of telephone lines (1 or 2), set once at start-up from the voice library's
// feature word; the SIP layers run their per-line loops over it. Initially 1.
extern int g_MaxVoIPPorts;

#ifdef __cplusplus
}
#endif
