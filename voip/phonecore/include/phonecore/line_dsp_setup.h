// The DSP set-up of a line's channel in the voice library, from the line record: VAD and
// CNG, DTMF, echo canceller, AGC, fax and modem detection, gains, caller-ID mode and the
// ring cadence.
#pragma once

#include "phonecore/line_core.h"

// Runs the set-up calls in their order for line lc->chid; also records the line's
// call-waiting caller-ID switch and caller-ID mode in the line core.
void tessivo_line_dsp_setup(TessivoCore* lc);
