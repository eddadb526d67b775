// Process-wide values of the phone core that the call manager sets: the ready flag, the
// call-waiting caller-ID switches and the saved TR-069 record.
#pragma once

#include <stdint.h>

#include "phonecore/line_core.h"

// 1 while the SIP layer is up (set by the call manager's start-up and restarts); while it
// is 0 the event pump does nothing.
extern int g_tessivo_core_ready;

// Per line: 1 when a waiting call's caller ID is shown (set by tessivo_core_init).
extern uint8_t g_cw_caller_id[MAX_VOIP_PORTS];

// The TR-069 event record exchanged with the TR-069 client: 640 bytes, 32-bit fields
// big-endian: the event code at 0, one 152-byte line status block per port at
// 4 + 152 x port (three blocks), the 180-byte line-test block at 460.
constexpr int CWMP_EVT_MSG_SIZE = 640;
constexpr int CWMP_LINE_STATUS_OFFSET = 4;
constexpr int CWMP_LINE_STATUS_SIZE = 152;
constexpr int CWMP_LINE_STATUS_BLOCKS = 3;
constexpr int CWMP_LINE_TEST_OFFSET = 460;
constexpr int CWMP_LINE_TEST_SIZE = 180;
// Offset in a line status block of the line's service flags word.
constexpr int CWMP_SERVICE_FLAGS_OFFSET = 72;

struct cwmpEvtMsg {
    uint8_t bytes[CWMP_EVT_MSG_SIZE];
};

// The last TR-069 record handled, whose line blocks carry the RTP totals and the service
// flags between requests; cleared at every full initialisation.
extern cwmpEvtMsg cwmpSavedEvtMsg;
