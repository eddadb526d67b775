// Two number helpers of the line's dialling: the star address (a number such as
// 192*168*1*20 dialled as an IP address) and one-key dialling.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Size of a one-key dialling entry of the line record.
#define ONE_KEY_DIAL_SIZE 72

// Turns a number with separators into a "sip:" URI text: one separator between groups
// gives '.', a doubled one '@' (first) or ':' (after that), so 100**192*168*1*20**5062
// gives sip:100@192.168.1.20:5062. 0 with the URI in `out` (which holds at least the
// number's length + 5 bytes), or -1 for a number that starts with '#' or a separator, holds
// three separators in a row, or goes on with separators after the port.
int tessivoc_star_address_to_uri(const char* number, char* out, char separator);
// When the dialled text is one key '0' to '9' whose one-key entry of line `chid` is not
// empty: that entry (in the configuration copy), also copied into `out` when given
// (ONE_KEY_DIAL_SIZE bytes). Null otherwise, `out` untouched.
const char* tessivoc_one_key_dial(int chid, const char* dialled, char* out);

#ifdef __cplusplus
}  // extern "C"
#endif
