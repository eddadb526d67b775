// The codec table's records: RTP payload descriptions, codec rows, payload profiles and
// the map of dynamic payload types.
//
// The codec table (phonecore/codec_table.h) holds one static payload_desc per codec; the
// process-wide "AV profile" maps payload types 0 to 127 to them, and every line's local
// payload list points at them. Only their `flags` change at run time.
#pragma once

#include <stdint.h>

// Codec numbers 0 to 22 are those of the voice library's RTP configuration and of the
// line configuration's per-codec arrays; this value stands for "no codec".
constexpr int CODEC_NONE = 23;
constexpr int CODEC_NUMBERS = 23;

// Payload types 0 to 127.
constexpr int MEDIA_PROFILE_SLOTS = 128;

// The codec key and payload type of T.38 fax relay.
constexpr int CODEC_KEY_T38 = 110;

// Kinds of payload_desc::kind.
enum payload_kind {
    PAYLOAD_AUDIO_SAMPLES = 0,  // sample-based audio
    PAYLOAD_AUDIO_FRAMES = 1,   // frame-based audio
    PAYLOAD_NOT_AUDIO = 2,      // 2 and above: refused by the phone core
};

// Bits of payload_desc::flags.
enum payload_flag {
    PAYLOAD_FLAG_ALLOCATED = 0x1,         // an allocated copy, released with its texts
    PAYLOAD_FLAG_ENABLED = 0x80,          // in a line's local payload list
    PAYLOAD_FLAG_FITS_BANDWIDTH = 0x100,  // bit rate within the line's limit (last check)
};

// One RTP payload description.
struct payload_desc {
    int kind;
    int rate_hz;                // RTP clock rate
    int bit_rate;               // codec bit rate in bit/s
    const char* mime_name;      // MIME subtype of the rtpmap attribute
    const char* format_params;  // fmtp text; null in the table
    int flags;                  // payload_flag bits
};

// Length of a codec row's display name, NUL padding included.
constexpr int CODEC_DISPLAY_NAME_SIZE = 12;

// One row of the codec table.
struct codec_desc {
    int codec_number;  // 0 for the rows that carry no codec
    int payload_type;  // the payload type under which the "AV profile" holds the row
    payload_desc* payload;
    int frame_factor;  // 3 for G.723, 0 for rows without a codec, else 1; unused
    char display_name[CODEC_DISPLAY_NAME_SIZE];
};

// An RTP payload profile: a name and one slot per payload type.
struct media_profile {
    char* name;
    payload_desc* payload[MEDIA_PROFILE_SLOTS];  // null: no payload under that type
};

// One entry of the map of dynamic payload types; the map ends with key -1.
struct dynamic_pt_entry {
    int32_t key;   // the payload type under which the profile holds the codec
    int8_t value;  // the payload type put on the wire
};

// Entries of the map, the end entry not counted.
constexpr int DYNAMIC_PT_ENTRIES = 12;
