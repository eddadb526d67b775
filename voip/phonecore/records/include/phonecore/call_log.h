// One call-log entry of a line: every call, answered or not, leaves one.
#pragma once

struct TessivoCore;

// Values of tessivo_call_log::status.
enum tessivo_call_log_status {
    CALL_LOG_COMPLETED = 0,
    CALL_LOG_ABORTED = 1,
    CALL_LOG_MISSED = 2,
};

// Values of the direction of a call and its log entry.
enum tessivo_call_direction {
    CALL_OUTGOING = 0,
    CALL_INCOMING = 1,
};

struct tessivo_call_log {
    TessivoCore* lc;  // owner line
    int direction;    // tessivo_call_direction
    int status;       // tessivo_call_log_status
    char* from;       // owned texts
    char* to;
    char* start_date;  // ctime() form, ending with a newline
    int duration;      // seconds
};
