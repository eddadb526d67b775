// Codec preferences: the codecs this unit's DSP offers, each line's order of preference,
// its local payload list with the enabled and bandwidth marks, and its first-choice codec.
#pragma once

#include "phonecore/codec_records.h"
#include "phonecore/line_core.h"

struct payload_desc;
struct sipc_name_addr;

// For each codec number its position among the codecs the voice library offers
// (CODEC_NONE: not offered), and their number; built by codec_cfg_index_init.
extern int codec_cfg_index[CODEC_NUMBERS];
extern int codec_cfg_count;
// Builds both from the voice library's feature word 0; returns codec_cfg_count.
int codec_cfg_index_init(void);

// Request of GetCodecPrecedence.
struct codec_precedence_req {
    int chid;
    int count;           // must be CODEC_NUMBERS
    int* payload_types;  // CODEC_NUMBERS entries filled in order of preference, -1: none
};
// 0, or -1 (after "cfg not match") when the count is not CODEC_NUMBERS.
int GetCodecPrecedence(int chid, codec_precedence_req* request);
// Builds the line's local payload list and runs the bandwidth check.
void tessivo_core_setup_local_rtp_profile(TessivoCore* lc);
// Sets or clears PAYLOAD_FLAG_FITS_BANDWIDTH of each payload of the line's list.
void tessivo_core_check_payload_bandwidth(TessivoCore* lc);
// The payload type of the line's first-choice codec; -1 when none has precedence 0.
int GetFirstCodecPayloadType(int chid);
// Bit 7 and bit 8 of the payload's flags.
int payload_is_enabled(const payload_desc* payload);
int payload_fits_bandwidth(const payload_desc* payload);
// A name-address as text without its parameters (*text: a new text); 0.
int name_addr_text_without_params(const sipc_name_addr* record, char** text);
