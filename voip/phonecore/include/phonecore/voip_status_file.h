// The registration status file "/tmp/voipstatus" (under ONU_ROOT) that the unit's web
// pages read: exactly four characters, one per line and proxy block (line 0 main, line 0
// backup, line 1 main, line 1 backup), no newline. The file is never opened through a
// symbolic link and its mode is set on the open descriptor.
#pragma once

inline constexpr const char* VOIP_STATUS_FILE = "/tmp/voipstatus";
inline constexpr int VOIP_STATUS_LENGTH = 4;

// Writes "0000", creating or truncating the file, mode 0666. 0, or -1 (after the
// warning) when it cannot be opened.
int tessivo_voipstatus_reset(void);

// Puts `c` at `position` (chid x 2 + proxy index) of the existing file; the file is not
// created. 0; -1 when it cannot be opened; -2 when it holds fewer than four characters
// (nothing is written then); -3 for a position outside the four.
int tessivo_voipstatus_put(int position, char c);
