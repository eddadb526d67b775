// The TR-069 record cwmpEvtMsg exchanged with the unit's TR-069 client: 640 bytes, the
// event code at 0, one 152-byte line status block per FXS port at 4 + 152 x port (room
// for three), the 180-byte line-test block at 460. Every 32-bit word is big-endian, as
// the board writes it, whatever the host.
#pragma once

#include <stdint.h>

#include "phonecore/phone_globals.h"

// Event codes.
enum cwmp_event_code {
    CWMP_EVENT_LINE_STATUS = 1,  // request, answer and the unsolicited record
    CWMP_EVENT_LINE_TEST = 2,    // line test and statistics reset (request)
    CWMP_EVENT_ECHO = 3,         // answered with 3
    CWMP_EVENT_TEST_RESULT = 4,  // answer to a line test
};

// Offsets in a line status block.
constexpr int CWMP_RESET_FLAG_OFFSET = 64;
// Offsets in the record of the line-test words.
enum cwmp_line_test_offset {
    CWMP_TEST_REQUEST = 460,  // 1: run the test
    CWMP_TEST_KIND = 464,     // 0: the caller test, other: the port test
    CWMP_TEST_PORT_KIND_A = 600,
    CWMP_TEST_PORT_KIND_B = 608,
    CWMP_TEST_STATE_0 = 616,  // 2 after port 0 was tested
    CWMP_TEST_STATE_1 = 620,
    CWMP_TEST_SELECT_0 = 624,  // 1: by kind, 0: test port 0 now, other: leave it
    CWMP_TEST_SELECT_1 = 628,  // 0: test port 1 now, other: leave it
    CWMP_TEST_RESULT_0 = 632,  // 1 when the line is in use, else the port status
    CWMP_TEST_RESULT_1 = 636,
};

// A zeroed record, or null; and its release (null is accepted).
cwmpEvtMsg* cwmpEvtMsgNew(void);
void cwmpEvtMsgFree(cwmpEvtMsg* msg);
void cwmpEvtMsgSetEvent(cwmpEvtMsg* msg, int code);
// The event code; 0 for a null record.
int cwmpEvtMsgGetEvent(const cwmpEvtMsg* msg);
// Copies a 152-byte block to port `port`'s place. 0; -1 for a null record or a port that
// is not an FXS port of the unit.
int cwmpEvtMsgSetVPLineStatus(cwmpEvtMsg* msg, const uint8_t* block, int port);
// The block of port `port`, or null (as above).
uint8_t* cwmpEvtMsgGetVPLineStatus(cwmpEvtMsg* msg, int port);
int cwmpEvtMsgGetSize(void);

// A 32-bit word of the record at a byte offset (big-endian).
uint32_t cwmp_word(const cwmpEvtMsg* msg, int offset);
void cwmp_set_word(cwmpEvtMsg* msg, int offset, uint32_t value);
