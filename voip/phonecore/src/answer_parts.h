// The parts of the phone core's answers to requests inside a call.
#pragma once

struct TessivoCore;
struct sipc_message_record;

namespace phonecore {

// What an answer inside a call of session `ssid` carries beyond Allow-Events and Allow.
struct AnswerParts {
    bool contact = false;    // the call's proxy contact replaces every Contact
    bool supported = false;  // Supported (answers to re-INVITE and UPDATE)
};

// Adds the parts, then Allow-Events and Allow, and sets the answer's line to the line of
// `lc`. The contact replaces the Contacts only when the call's configuration has one.
void addAnswerParts(TessivoCore* lc, int ssid, sipc_message_record* answer, AnswerParts parts);

}  // namespace phonecore
