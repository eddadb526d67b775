// The call-log file of a line, "/tmp/call_log_p<chid>" (under ONU_ROOT): the line's
// call-log entries as rows of an HTML table for the unit's web pages, oldest first, each
// row followed by an empty line. Rewritten whole after every completed call.
#pragma once

#include <string>

#include "phonecore/line_core.h"

// The file's path for line `chid`.
std::string tessivo_call_log_path(int chid);

// Sends the unsolicited TR-069 line status, then rewrites the file and clears the line's
// missed-call count. 0; -1 when the file cannot be opened (printed; the count stays).
int tessivo_call_log_write_file(TessivoCore* lc);
