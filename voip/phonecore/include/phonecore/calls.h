// Call records, call-log entries and the per-line call statistics.
#pragma once

#include <stdint.h>

#include "phonecore/call.h"
#include "phonecore/call_log.h"
#include "phonecore/line_core.h"

struct sipc_name_addr;

// A new incoming call; null when its SDP context cannot be created.
tessivo_call* tessivo_call_new_incoming(TessivoCore* lc, int unused, const char* from_text,
                                        const char* to_text, sipc_name_addr* from,
                                        sipc_name_addr* to, int cid, int did);
// A new outgoing call (call id and dialog id -1).
tessivo_call* tessivo_call_new_outgoing(TessivoCore* lc, sipc_name_addr* from, sipc_name_addr* to);
// Completes the call log unless the call is ended, frees the SDP context and the record;
// null is ignored.
void tessivo_call_free(tessivo_call* call);
// Completes the call log of the slot's call, frees the slot's previous call and keeps this
// call as the previous call in state LCStateEnded (the caller clears the slot).
void tessivo_core_end_call(TessivoCore* lc, int ssid);
// Frees the slot's previous call.
void tessivo_core_free_previous_call(TessivoCore* lc, int ssid);

// A new call-log entry for `call`, added to the csv call-log store.
tessivo_call_log* tessivo_call_log_new(tessivo_call* call, const char* from, const char* to);
// Ends the entry: duration, status by call state, the line's list and call-log file, the
// csv store.
void tessivo_call_log_completed(tessivo_call_log* entry, tessivo_call* call);
void tessivo_call_log_free(tessivo_call_log* entry);
// The entry's HTML table row, a new text the caller releases (sipc_mem_release).
char* tessivo_call_log_format_row(const tessivo_call_log* entry);
// Empties the line's call-log list.
void tessivo_call_logs_free_all(TessivoCore* lc);
// Clears the missed-call count and returns the line's call-log list.
sipc_list_head* tessivo_core_list_call_logs(TessivoCore* lc);
// Fills the 152-byte TR-069 line status block (zeroed by the caller) with the call
// counters and the media statistics of the line.
void tessivo_call_log_statistics(TessivoCore* lc, uint8_t* block);
