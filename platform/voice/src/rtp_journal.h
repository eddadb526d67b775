// The simulated DSP's media as the library's calls see it: RTP state changes with what they
// did on the wire, for the journal, and the measured counters.
#pragma once

#include "json_object.h"
#include "rtp_media.h"
#include "voiceapi.h"

namespace voicesim {

// Applies state `state` of a session when media is enabled (3 starts, 0 stops) and adds
// "rtp" to the journal entry: the addresses and payload type of a start, the counts of a
// stop, or the error of a start that failed (result -1). Other states, and any state while
// media is off, change nothing.
int changeRtpState(JsonObject& entry, RtpMedia& media, int chid, int sid, int state);

// The session's packet and octet counts in the statistics record.
vnh_rtp_statistics_t measuredStatistics(RtpMedia& media, int chid, int sid, bool reset);

}  // namespace voicesim
