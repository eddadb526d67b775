// The recording stand-in of the phone core's call operations (see call_control_fake.h).
// The line logic's tests link this instead of the phone core's definitions.
#include "call_control_fake.h"

#include <cstdio>
#include <string>

#include "callmgr/line_state.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/calls.h"
#include "phonecore/conference_entry.h"
#include "phonecore/reinvites.h"
#include "phonecore/transfer.h"

namespace linefake {

// Supplies the phone core's call functions to the line logic's tests. Most of them append one line
// of text to a single shared record, and answer, hold and resume return the result the test has
// put there. Ending a session also changes the line's own state, so that the logic under test
// carries on as after a real hang-up. The record is built on first use and shared by the whole
// test program.
CallControl& callControl() {
    static CallControl record;
    return record;
}

namespace {

void record(const std::string& text) {
    callControl().calls.push_back(text);
}

}  // namespace

}  // namespace linefake

using linefake::callControl;
using linefake::record;

int tessivo_core_accept_dialog(TessivoCore*, int ssid, int) {
    record("answer " + std::to_string(ssid));
    return callControl().answerResult;
}

// Records the request even when the slot is already empty, so tests see repeated ends as repeated
// lines.
int tessivo_core_terminate_session(TessivoCore* lc, int ssid, int) {
    record("end " + std::to_string(ssid));
    lc->call[ssid] = nullptr;
    SetSessionState(lc->chid, ssid, SS_STATE_IDLE);
    return 0;
}

void tessivo_core_send_dtmf(TessivoCore*, int ssid, int key) {
    record("dtmf " + std::to_string(ssid) + " " + std::to_string(key));
}

int tessivo_core_onhood_event(TessivoCore*, int ssid) {
    record("hold " + std::to_string(ssid));
    return callControl().holdResult;
}

int tessivo_core_offhood_event(TessivoCore*, int ssid) {
    record("resume " + std::to_string(ssid));
    return callControl().resumeResult;
}

// Leaves no line in the record; without a call in both slots the buffer stays untouched.
int qlx_tessivo_build_refer_to_ssid1(TessivoCore* lc, char* buffer, size_t size) {
    if (lc->call[0] == nullptr || lc->call[1] == nullptr) return -1;
    std::snprintf(buffer, size, "%s", callControl().referTo.c_str());
    return 0;
}

void qlx_tessivo_send_refer(TessivoCore*, int ssid, const char* refer_to) {
    record("refer " + std::to_string(ssid) + " " + refer_to);
}

void qlx_tessivo_redirect_call(TessivoCore*, int ssid, const char* contact, int) {
    record("redirect " + std::to_string(ssid) + " " + contact);
}

// The text includes the call's fax_state at this moment, so the caller has to set the new state
// first. The slot must hold a call, since it is dereferenced unchecked.
void tessivo_call_fax_reinvite(TessivoCore* lc, int ssid) {
    record("fax " + std::to_string(ssid) + " " + std::to_string(lc->call[ssid]->fax_state));
}

void qlx_tessivo_call_off_fax_reinvite(TessivoCore*, int ssid) {
    record("voice " + std::to_string(ssid));
}

// Releases nothing, so the test keeps ownership of the call and its strings.
void tessivo_call_free(tessivo_call* call) {
    record("free " + std::string(call->from != nullptr ? call->from : ""));
}

// The entry is filled in even when the result is -1 for an empty slot.
int GetConfCfgFromSession(vnh_conference_entry_t* entry, TessivoCore* lc, int ssid) {
    *entry = vnh_conference_entry_t{};
    entry->chid = static_cast<uint8_t>(lc->chid);
    entry->sid = static_cast<uint8_t>(ssid);
    entry->codec_key = 8;  // PCMA
    return lc->call[ssid] != nullptr ? 0 : -1;
}
