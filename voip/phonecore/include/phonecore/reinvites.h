// Re-INVITEs inside an established call's dialog: hold (sendonly), resume (sendrecv), the
// switch to T.38 fax or back to audio, and the MCID request; and the two fax entry points
// of the fax and modem detection.
#pragma once

#include "phonecore/line_core.h"

// Results: 0 or the user-agent layer's negative code from sending; -1 without dialog; -2
// when the SDP cannot be prepared (not for MCID).
int qlx_tessivo_sua_on_hold(TessivoCore* lc, int ssid);
int qlx_tessivo_sua_off_hold(TessivoCore* lc, int ssid);
// A non-zero fax state offers T.38 on `port` (or the PCMA fallback for port 0); 0 offers
// the line's normal audio again.
int qlx_tessivo_sua_on_fax(TessivoCore* lc, int ssid, int port, int fax_state);
int qlx_tessivo_sua_mcid_reinvite(TessivoCore* lc, int ssid);

// Switch the connected call of the session to fax/modem media, or back to audio, by the
// fax state its caller set.
void tessivo_call_fax_reinvite(TessivoCore* lc, int ssid);
void qlx_tessivo_call_off_fax_reinvite(TessivoCore* lc, int ssid);
