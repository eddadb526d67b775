// The two per-line timers of the registration: the retry after a failed registration and
// the OPTIONS keep-alive with its failover. Callbacks of the call manager's timer table;
// the parameter is the line number.
#pragma once

int rerty_register(int chid);
int qlx_options_ping_timeout(int chid);
