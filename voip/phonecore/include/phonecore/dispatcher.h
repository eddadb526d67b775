// The SIP event dispatcher: every event of the user-agent layer ends here.
#pragma once

#include "phonecore/line_core.h"

struct sua_event;

// Finds the line and session the event belongs to and runs its handling. The caller keeps
// and releases the event.
void tessivo_core_process_event(TessivoCore* ports, sua_event* event);
// The events that are about no call (registration outcome, OPTIONS answers, subscription
// events and NOTIFYs, new incoming subscriptions). 1 when the type is one of them (and the
// event was handled), 0 when it is not.
int tessivo_dispatch_service_event(TessivoCore* ports, sua_event* event);
