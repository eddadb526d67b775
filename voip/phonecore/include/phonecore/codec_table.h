// The codec table, the process-wide payload profile "AV profile" and the map of dynamic
// payload types.
#pragma once

#include "phonecore/codec_records.h"

// The 16 codec rows and a row of zeros.
extern const codec_desc tessivo_codec_table[];
// The process profile, filled by tessivo_rtp_profile_setup.
extern media_profile av_profile;

// The codec number of the first row with that payload type; CODEC_NONE when none.
int codec_index_by_pt(int pt);
// Copies the row's display name (12 bytes) and returns its codec number; -1 (buffer
// untouched) when no row matches.
int codec_name_by_pt(int pt, char* name);

// The current payload type of a key of the map; -1 for an unknown key.
int dynamic_pt_get(int key);
// Stores a new value; 0, or -1 (nothing changed) for an unknown key or a value below 96.
int dynamic_pt_set(int key, int8_t value);
// 0 when all current values differ, else -1 with a warning.
int dynamic_pt_check(void);
// Puts the map back to its initial values.
void dynamic_pt_reset(void);

// Clears the profile, names it "AV profile" and puts each row at its payload type.
void media_profile_init(media_profile* profile);
// Releases the name and empties the slots (the records stay).
void media_profile_clear(media_profile* profile);
void media_profile_set_name(media_profile* profile, const char* name);
// Fills the process profile once; later calls do nothing until the teardown.
void tessivo_rtp_profile_setup(void);
void tessivo_rtp_profile_teardown(void);
// The lowest slot whose record has that MIME type (any case) and clock rate; -1.
int media_profile_find(const media_profile* profile, const char* mime, int rate);
// The same for an rtpmap value "MIME/rate[/channels]"; -1 without "/".
int media_profile_find_rtpmap(const media_profile* profile, const char* rtpmap);

// An allocated copy (PAYLOAD_FLAG_ALLOCATED set) and its release.
payload_desc* payload_desc_clone(const payload_desc* payload);
void payload_desc_destroy(payload_desc* payload);
