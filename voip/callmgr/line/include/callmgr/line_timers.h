// The per-line timers of the line logic (callbacks of the call manager's timer table,
// each taking the line number) and the FXS product test. The two registration timers are
// the phone core's (phonecore/registration_timers.h).
#pragma once

#include "phonecore/line_core.h"

// Launches the busy-tone, dial-timeout and stop-tones timers after an off-hook.
void qlx_start_offhook_timers(TessivoCore* lc);

int offhook_dialtimeout(int chid);
int dial_interval_timeout(int chid);
int fxs_flashkeytimeout(int chid);
int timeout_playbusytone(int chid);
int stop_alltone(int chid);
int hotline(int chid);
int no_answer_timeout(int chid);

// One round of the FXS product test: mode 1 polls, mode 0 ends; 1 while it goes on.
int qlx_fxs_product_test(int mode);
