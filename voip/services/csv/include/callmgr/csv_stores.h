// The telephone service's record stores in csv data files: phone book (key 1), call log
// (key 2), wake-up calls (key 3) and ringing schedule (key 4) of the master file
// "/etc/config.csv".
//
// Every operation is one whole sequence of the csv library (callmgr/csv.h) under the
// master file's lock: load the master, read the store, change it, write it back when it
// changed, release. A missing master file, a store key missing from it or a lock that
// stays taken leaves the operation without effect (the last is logged). Call-log lines:
// key, status ("active", then "success", "missed" or "aborted"), from, to, direction
// ("Incoming" or "Outgoing"), start and end (seconds since the epoch, "%u"; end empty
// while "active"). Main thread only; the results are 0, or -1 when nothing was done.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The store keys in the master file.
enum csv_store_key {
    CSV_STORE_PHONEBOOK = 1,
    CSV_STORE_CALL_LOG = 2,
    CSV_STORE_WAKEUP_CALL = 3,
    CSV_STORE_RINGING_SCHEDULE = 4,
};

// The master file (a fixed path, taken under ONU_ROOT).
#define CSV_API_MASTER_FILE "/etc/config.csv"

// Sizes of the caller buffers of the get operations (terminator included).
#define CSV_API_STATUS_SIZE 16
#define CSV_API_PARTY_SIZE 32
#define CSV_API_DIRECTION_SIZE 16
#define CSV_API_TIME_TEXT_SIZE 32
#define CSV_API_DURATION_SIZE 16
#define CSV_API_FILENAME_SIZE 128
// Each field of a wake-up call or ringing-schedule line.
#define CSV_API_ITEM_SIZE 64

// Call log, as the call manager writes it.
// Appends key, "active", from, to, direction, start, "" (rolling out the oldest line when
// the store is full).
int csv_api_call_start(const char* key, const char* from, const char* to, const char* direction,
                       unsigned int start);
// The first line with that key gets the status of `result` (0 "success", 1 "missed",
// 2 "aborted") and the end time; any other result or a key not in the log changes nothing.
int csv_api_call_end(const char* key, unsigned int end, int result);
// At start-up: points the library's allocation hooks at the C library and turns every
// "active" line into "success" (its end stays as it was).
int csv_api_call_log_reset(void);
// The key after the newest line's into *key (0 for an empty store; after the largest key,
// 0 again), so that a call logged after a restart takes no stored call's key; lines whose
// key is no number are passed over. -1 when the store cannot be read.
int csv_api_call_log_next_key(unsigned int* key);
// The value as unsigned decimal text in a static buffer that the next call overwrites.
const char* csv_api_uint_to_str(unsigned int value);

// Call log, for the rest of the system.
// The number of lines into *count; without count, the number is printed.
int csv_api_call_log_get_total_num(int* count);
// Copies the fields of line `index`: status, from, to, direction, the start as a ctime()
// text and the duration "hh:mm:ss" to the end (to now while "active"); each buffer of the
// size named above, any of them may be null.
int csv_api_call_log_get_by_line_num(int index, char* status, char* from, char* to, char* direction,
                                     char* start_text, char* duration);
int csv_api_call_log_del_by_key(const char* key);
int csv_api_call_log_del_by_line_num(int index);
// The store's path as the master file names it (static buffer; empty when not listed).
const char* csv_api_call_log_get_filename(void);

// Phone book: name, a second text, number; kept sorted by name (byte-wise).
int csv_api_phonebook_add(const char* name, const char* second, const char* number);
int csv_api_phonebook_del_by_line_num(int index);
int csv_api_phonebook_modify_by_line_num(int index, const char* name, const char* second,
                                         const char* number);
const char* csv_api_phonebook_get_filename(void);

// Wake-up calls: five texts per line, in order of addition. Out buffers hold
// CSV_API_ITEM_SIZE bytes.
int csv_api_wakeup_call_get_total_num(int* count);
int csv_api_wakeup_call_get_by_line_num(int index, char* a, char* b, char* c, char* d, char* e);
int csv_api_wakeup_call_add(const char* a, const char* b, const char* c, const char* d,
                            const char* e);
int csv_api_wakeup_call_del_by_line_num(int index);
int csv_api_wakeup_call_modify_by_line_num(int index, const char* a, const char* b, const char* c,
                                           const char* d, const char* e);
const char* csv_api_wakeup_call_get_filename(void);

// Ringing schedule: two texts per line, in order of addition. Out buffers hold
// CSV_API_ITEM_SIZE bytes.
int csv_api_ringing_schedule_get_total_num(int* count);
int csv_api_ringing_schedule_get_by_line_num(int index, char* a, char* b);
int csv_api_ringing_schedule_add(const char* a, const char* b);
int csv_api_ringing_schedule_del_by_line_num(int index);
int csv_api_ringing_schedule_modify_by_line_num(int index, const char* a, const char* b);
const char* csv_api_ringing_schedule_get_filename(void);

#ifdef __cplusplus
}  // extern "C"
#endif
