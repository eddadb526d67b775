// The harness's telephone side: registrations, calls, transfers and subscriptions
// driven by commands, rules that react to events as a phone core would, the periodic
// actions on every beat, and a clock that a test can move forward.
//
// Commands (one per line; results are printed as "@@ <verb>-... result=<n>"):
//   credentials <user> <userid> <password> [realm]
//   register <aor> <registrar> <expires>       unregister <rid>      registration <rid>
//   call <to> [from]                            hangup <cid> <did>
//   reinvite <did>                              callanswer <tid> <status>
//   refer <did> <target>                        subscribe <to> <event> <expires>
//   clock-advance <seconds>                     moves the layer clock forward
//   on <EVENT> ack | hangup | autoretry | dialoginfo | transfer-notify |
//              callanswer <status> [timer]    adds a reaction to every such event
#pragma once

#include <string>

struct sua_event;

namespace sua_harness_calls {

// Installs the movable clock and remembers the line socket and the harness's address.
void start(int socket, const std::string& address);
// True when the command line was one of these.
bool command(const std::string& text);
// Runs the reactions for an event (after the harness printed it).
void react(const sua_event* event);
// One beat of the main loop: the periodic actions under the layer lock.
void beat();

}  // namespace sua_harness_calls
