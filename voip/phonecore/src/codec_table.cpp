// The codec table, the process-wide "AV profile" and the map of dynamic payload types.
#include "phonecore/codec_table.h"

#include <stdlib.h>
#include <string.h>

#include <array>

#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/text.h"

namespace {

// One payload description per row; only their flags change at run time.
payload_desc rowPayload[] = {
    {PAYLOAD_AUDIO_SAMPLES, 8000, 64000, "PCMU", nullptr, 0},
    {PAYLOAD_AUDIO_SAMPLES, 8000, 64000, "PCMA", nullptr, 0},
    {PAYLOAD_AUDIO_FRAMES, 8000, 8000, "G729", nullptr, 0},
    {PAYLOAD_AUDIO_FRAMES, 8000, 6300, "G723", nullptr, 0},
    {PAYLOAD_AUDIO_FRAMES, 8000, 16000, "G726-16", nullptr, 0},
    {PAYLOAD_AUDIO_FRAMES, 8000, 24000, "G726-24", nullptr, 0},
    {PAYLOAD_AUDIO_FRAMES, 8000, 32000, "G726-32", nullptr, 0},
    {PAYLOAD_AUDIO_FRAMES, 8000, 40000, "G726-40", nullptr, 0},
    {PAYLOAD_AUDIO_FRAMES, 8000, 26400, "GSM", nullptr, 0},
    {PAYLOAD_AUDIO_FRAMES, 8000, 15200, "iLBC", nullptr, 0},
    {PAYLOAD_AUDIO_SAMPLES, 8000, 64000, "G722", nullptr, 0},
    {PAYLOAD_AUDIO_FRAMES, 8000, 8000, "SPEEX", nullptr, 0},
    {PAYLOAD_AUDIO_SAMPLES, 16000, 64000, "PCMU-WB", nullptr, 0},
    {PAYLOAD_AUDIO_SAMPLES, 16000, 64000, "PCMA-WB", nullptr, 0},
    {PAYLOAD_AUDIO_FRAMES, 8000, 8000, "telephone-event", nullptr, 0},
    {PAYLOAD_AUDIO_FRAMES, 8000, 8000, "red", nullptr, 0},
};

// The initial map: table payload type -> payload type on the wire; the end entry's key is -1.
constexpr std::array<dynamic_pt_entry, DYNAMIC_PT_ENTRIES + 1> kInitialMap = {{
    {96, 96},
    {97, 97},
    {98, 98},
    {124, 99},
    {125, 100},
    {101, 101},
    {111, 102},
    {102, 103},
    {103, 104},
    {104, 105},
    {105, 106},
    {121, 121},
    {-1, 0},
}};

// Working copy of the map, shared by the process. kInitialMap stays untouched so that
// dynamic_pt_reset can restore it.
std::array<dynamic_pt_entry, DYNAMIC_PT_ENTRIES + 1> dynamic_pt_map = kInitialMap;

// True while av_profile is filled, so that repeated set-up calls do nothing until a teardown.
bool profileFilled = false;

// Walks to the end entry, whose key is -1. A lookup of -1 itself therefore finds nothing, and the
// end entry cannot be changed through dynamic_pt_set.
dynamic_pt_entry* mapEntry(int key) {
    for (dynamic_pt_entry* entry = dynamic_pt_map.data(); entry->key != -1; ++entry) {
        if (entry->key == key) return entry;
    }
    return nullptr;
}

}  // namespace

// clang-format off
const codec_desc tessivo_codec_table[] = {
    // codec  pt   payload          frames  display name
    {0,  0,   &rowPayload[0],  1, "G.711MuLaw"},
    {1,  8,   &rowPayload[1],  1, "G.711ALaw"},
    {2,  18,  &rowPayload[2],  1, "G.729"},
    {3,  4,   &rowPayload[3],  3, "G.723"},
    {4,  102, &rowPayload[4],  1, "G.726"},
    {5,  103, &rowPayload[5],  1, "G.726"},
    {6,  104, &rowPayload[6],  1, "G.726"},
    {7,  105, &rowPayload[7],  1, "G.726"},
    {8,  3,   &rowPayload[8],  1, "GSM-FR"},
    {9,  97,  &rowPayload[9],  1, "iLBC"},
    {10, 9,   &rowPayload[10], 1, "G.722"},
    {11, 112, &rowPayload[11], 1, "SPEEX_NB"},
    {12, 124, &rowPayload[12], 1, "G.711U_WB"},
    {13, 125, &rowPayload[13], 1, "G.711A_WB"},
    {0,  96,  &rowPayload[14], 0, "RFC2833"},
    {0,  121, &rowPayload[15], 0, "NONE"},
    {0,  0,   nullptr,         0, ""},
};
// clang-format on

media_profile av_profile = {};

// Searches by the table's own payload type, not the one on the wire: 18 gives codec 2, while an
// unlisted 50 gives CODEC_NONE. The telephone-event and red rows carry codec number 0, so 96 and
// 121 give 0, just as PCMU does.
int codec_index_by_pt(int pt) {
    for (const codec_desc* row = tessivo_codec_table; row->payload; ++row) {
        if (row->payload_type == pt) return row->codec_number;
    }
    return CODEC_NONE;
}

// Returns the codec number and fills in the display name, or returns -1 and leaves name untouched.
int codec_name_by_pt(int pt, char* name) {
    for (const codec_desc* row = tessivo_codec_table; row->payload; ++row) {
        if (row->payload_type != pt) continue;
        // Copies a fixed count of bytes, whatever the length of the text, so name must have room
        // for CODEC_DISPLAY_NAME_SIZE bytes.
        memcpy(name, row->display_name, CODEC_DISPLAY_NAME_SIZE);
        return row->codec_number;
    }
    return -1;
}

// Translates a table payload type to the one on the wire: with the initial map, 124 gives 99.
// Static types such as 18 have no entry and give -1.
int dynamic_pt_get(int key) {
    const dynamic_pt_entry* entry = mapEntry(key);
    return entry ? entry->value : -1;
}

// Changes the wire value of an existing key; it never adds one. Clashes between keys are not
// looked for here, so run dynamic_pt_check after a round of changes.
int dynamic_pt_set(int key, int8_t value) {
    dynamic_pt_entry* entry = mapEntry(key);
    // The value is signed with 8 bits, so this one test keeps it within 96 to 127: a byte of 200
    // arrives as -56 and is refused.
    if (!entry || value < 96) return -1;
    entry->value = value;
    return 0;
}

// Compares each pair of entries once. Two keys with the same wire value could not be told apart on
// receipt, so the first such pair is logged and gives -1.
int dynamic_pt_check(void) {
    for (int i = 0; dynamic_pt_map[i].key != -1; ++i) {
        for (int j = i + 1; dynamic_pt_map[j].key != -1; ++j) {
            if (dynamic_pt_map[i].value != dynamic_pt_map[j].value) continue;
            qlx_sip_log("avprofile", 631, "dynamic_pt_check", QLX_LOG_WARNING,
                        "%s: pt%d and pt%d are the same %d\n", "dynamic_pt_check", i, j,
                        dynamic_pt_map[i].value);
            return -1;
        }
    }
    return 0;
}

// Drops the changes of dynamic_pt_set for the whole process, not just for one line.
void dynamic_pt_reset(void) {
    dynamic_pt_map = kInitialMap;
}

// The old name is released before the new one is copied, so name must not point at the profile's
// own name.
void media_profile_set_name(media_profile* profile, const char* name) {
    sipc_mem_release(profile->name);
    profile->name = sipc_str_duplicate(name);
}

// Fills the slots by payload type, so slot 8 holds PCMA. The slots point at the shared rows and
// own nothing. The profile must be zeroed or already initialised, because setting the name
// releases the old one.
void media_profile_init(media_profile* profile) {
    memset(profile->payload, 0, sizeof profile->payload);
    media_profile_set_name(profile, "AV profile");
    for (const codec_desc* row = tessivo_codec_table; row->payload; ++row)
        profile->payload[row->payload_type] = row->payload;
}

// Releases the name, the one thing the profile owns. The payload descriptions belong to the codec
// table and stay.
void media_profile_clear(media_profile* profile) {
    sipc_mem_release(profile->name);
    *profile = media_profile{};
}

// Fills av_profile on the first call and again on the first one after a teardown. The flag is not
// guarded by a lock.
void tessivo_rtp_profile_setup(void) {
    if (profileFilled) return;
    media_profile_init(&av_profile);
    profileFilled = true;
}

void tessivo_rtp_profile_teardown(void) {
    profileFilled = false;
    media_profile_clear(&av_profile);
}

// Returns the lowest slot that matches both name and clock rate, or -1. The rate is needed too:
// "PCMU" at 8000 gives 0, at 16000 it gives -1, as the wideband rows have names of their own.
int media_profile_find(const media_profile* profile, const char* mime, int rate) {
    for (int slot = 0; slot < MEDIA_PROFILE_SLOTS; ++slot) {
        const payload_desc* payload = profile->payload[slot];
        if (payload && payload->rate_hz == rate && sipc_str_icmp(payload->mime_name, mime) == 0)
            return slot;
    }
    return -1;
}

// Splits an rtpmap value at the first slash and looks up both halves: "G729/8000" gives the name
// "G729", the rate 8000 and so slot 18. A null text or one without a slash gives -1.
int media_profile_find_rtpmap(const media_profile* profile, const char* rtpmap) {
    if (!rtpmap) return -1;
    const char* slash = strchr(rtpmap, '/');
    if (!slash) return -1;
    char mime[64];
    const size_t length = static_cast<size_t>(slash - rtpmap);
    if (length >= sizeof mime) return -1;  // no MIME type of the table is that long
    memcpy(mime, rtpmap, length);
    mime[length] = '\0';
    // atoi stops at the first character that is no digit, so a channel count as in "PCMU/8000/1"
    // is ignored.
    return media_profile_find(profile, mime, atoi(slash + 1));
}

// Makes an independent copy whose texts are duplicated too, so changing it leaves the shared table
// row alone. The caller owns it and gives it back with payload_desc_destroy.
payload_desc* payload_desc_clone(const payload_desc* payload) {
    auto* copy = static_cast<payload_desc*>(malloc(sizeof(payload_desc)));
    char* mime = payload->mime_name ? strdup(payload->mime_name) : nullptr;
    char* params = payload->format_params ? strdup(payload->format_params) : nullptr;
    // One check covers the three allocations. A text that was null in the source stays null and
    // doesn't count as a failure.
    if (!copy || (payload->mime_name && !mime) || (payload->format_params && !params)) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "%s: out of memory\n", __func__);
        exit(EXIT_FAILURE);
    }
    *copy = *payload;
    copy->mime_name = mime;
    copy->format_params = params;
    // Marks the description as a heap copy. The line core's payload release goes by this flag to
    // tell it from a table row.
    copy->flags |= PAYLOAD_FLAG_ALLOCATED;
    return copy;
}

// For results of payload_desc_clone only: a table row and its literal names were never allocated
// and must not reach free.
void payload_desc_destroy(payload_desc* payload) {
    if (!payload) return;
    free(const_cast<char*>(payload->mime_name));
    free(const_cast<char*>(payload->format_params));
    free(payload);
}
