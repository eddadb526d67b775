// Starting and ending the lines' registrations.
//
// After every start and restart each line registers its main and backup accounts (only the
// main one in failover mode) through its SIP socket, provided its VoIP interface has an
// address; an interface without one leaves REGISTER off until a restart finds one. At the
// start of the main loop the accounts a line may still hold from before are un-registered
// (REGISTER with period 0, with the line's Supported, Allow-Events and Allow headers).
#pragma once

#include <string>

#include "phonecore/line_core.h"

void qlx_tessivo_register_init(TessivoCore* ports);
void qlx_tessivo_unregister_init(TessivoCore* ports);

namespace callmgr {

// The Supported value of the line's requests: "eventlist, replaces, tdialog", then
// ", timer" with session timers on, then ", 100rel" unless 100rel is switched off.
std::string supportedValue(bool sessionTimer, bool no100rel);

}  // namespace callmgr
