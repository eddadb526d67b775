// Names of the voice library's event codes, for logs: a 16-bit type in the upper half and
// an id in the lower half.
#include <cstddef>
#include <cstdint>

#include "callmgr/hook_events.h"

namespace {

// Turns a 32-bit event code into a readable name. GetVeidName compares the whole code with the
// special values first, then splits it into a type and an id, finds the group of that type and
// scans the group's table for the id. Each table is a constant array that group() wraps together
// with its length, so one loop can walk tables of different sizes. All of the data is fixed at
// compile time and the function hands out pointers to string literals, so callers have nothing to
// free.
struct VeidName {
    // Compared with the lower 16 bits of a code. It should be unique within its table, because the
    // scan stops at the first match.
    uint16_t id;
    const char* name;
};

// Ties a type to a borrowed table. The pointer and count stand in for the array, whose own type
// includes its length and so differs from table to table.
struct VeidGroup {
    uint16_t type;
    const VeidName* names;
    std::size_t count;
};

// Digit, star, sharp and letter ids are the ASCII codes of the keys, so 0x10035 is type 0x1 with
// id 0x35, the character '5', and gives VEID_DTMF_5.
constexpr VeidName kDtmf[] = {
    {0x00, "VEID_DTMF_WILDCARD"}, {0x30, "VEID_DTMF_0"}, {0x31, "VEID_DTMF_1"},
    {0x32, "VEID_DTMF_2"},        {0x33, "VEID_DTMF_3"}, {0x34, "VEID_DTMF_4"},
    {0x35, "VEID_DTMF_5"},        {0x36, "VEID_DTMF_6"}, {0x37, "VEID_DTMF_7"},
    {0x38, "VEID_DTMF_8"},        {0x39, "VEID_DTMF_9"}, {0x2a, "VEID_DTMF_STAR"},
    {0x23, "VEID_DTMF_SHARP"},    {0x41, "VEID_DTMF_A"}, {0x42, "VEID_DTMF_B"},
    {0x43, "VEID_DTMF_C"},        {0x44, "VEID_DTMF_D"}, {0x45, "VEID_DTMF_ENERGY"},
};

// Id 0 is an ordinary event here: 0x20000 gives VEID_HOOK_PHONE_ON_HOOK and does not collide with
// VEID_NONE, because its type half is not zero.
constexpr VeidName kHook[] = {
    {0x00, "VEID_HOOK_PHONE_ON_HOOK"},         {0x01, "VEID_HOOK_PHONE_OFF_HOOK"},
    {0x02, "VEID_HOOK_PHONE_FLASH_HOOK"},      {0x03, "VEID_HOOK_PHONE_STILL_ON_HOOK"},
    {0x04, "VEID_HOOK_PHONE_STILL_OFF_HOOK"},  {0x05, "VEID_HOOK_FXO_ON_HOOK"},
    {0x06, "VEID_HOOK_FXO_OFF_HOOK"},          {0x07, "VEID_HOOK_FXO_FLASH_HOOK"},
    {0x08, "VEID_HOOK_FXO_STILL_ON_HOOK"},     {0x09, "VEID_HOOK_FXO_STILL_OFF_HOOK"},
    {0x0a, "VEID_HOOK_FXO_RING_ON"},           {0x0b, "VEID_HOOK_FXO_RING_OFF"},
    {0x0c, "VEID_HOOK_FXO_BUSY_TONE"},         {0x0d, "VEID_HOOK_FXO_CALLER_ID"},
    {0x0e, "VEID_HOOK_FXO_RING_TONE_ON"},      {0x0f, "VEID_HOOK_FXO_RING_TONE_OFF"},
    {0x10, "VEID_HOOK_FXO_POLARITY_REVERSAL"}, {0x11, "VEID_HOOK_FXO_CURRENT_DROP"},
    {0x12, "VEID_HOOK_FXO_DIS_TONE"},          {0x13, "VEID_HOOK_OUTBAND_FLASH_EVENT"},
};

// A single event is still kept as an array, since group() accepts nothing else. Code 0x40000
// matches; any other id of this type ends as "unknown".
constexpr VeidName kEnergy[] = {{0x00, "VEID_ENERGY"}};

constexpr VeidName kDect[] = {
    {0x00, "VEID_DECT_BUTTON_PAGE"},
    {0x01, "VEID_DECT_BUTTON_REGISTRATION_MODE"},
    {0x02, "VEID_DECT_BUTTON_DEL_HS"},
    {0x03, "VEID_DECT_BUTTON_NOT_DEFINED"},
};

// The ids have gaps, for example between 0x02 and 0x14, so a row's position says nothing about its
// id and the table has to be searched. The LOCAL rows from 0x28 to 0x38 have REMOTE counterparts
// 0x14 higher: 0x29 is ANSTONE_ANS_LOCAL and 0x3d is ANSTONE_ANS_REMOTE.
constexpr VeidName kFaxModem[] = {
    {0x01, "VEID_FAXMDM_AUDIOCODES_FAX"},
    {0x02, "VEID_FAXMDM_AUDIOCODES_MODEM"},
    {0x14, "VEID_FAXMDM_LEC_AUTO_RESTORE"},
    {0x15, "VEID_FAXMDM_LEC_AUTO_ON"},
    {0x16, "VEID_FAXMDM_LEC_AUTO_OFF"},
    {0x1e, "VEID_FAXMDM_FAX_CED"},
    {0x1f, "VEID_FAXMDM_FAX_DIS_TX"},
    {0x20, "VEID_FAXMDM_FAX_DIS_RX"},
    {0x21, "VEID_FAXMDM_FAX_DCN_TX"},
    {0x22, "VEID_FAXMDM_FAX_DCN_RX"},
    {0x23, "VEID_FAXMDM_MODEM_LOCAL"},
    {0x24, "VEID_FAXMDM_MODEM_LOCAL_DELAY"},
    {0x25, "VEID_FAXMDM_MODEM_REMOTE"},
    {0x28, "VEID_FAXMDM_ANSTONE_CNG_LOCAL"},
    {0x29, "VEID_FAXMDM_ANSTONE_ANS_LOCAL"},
    {0x2a, "VEID_FAXMDM_ANSTONE_ANSAM_LOCAL"},
    {0x2b, "VEID_FAXMDM_ANSTONE_ANSBAR_LOCAL"},
    {0x2c, "VEID_FAXMDM_ANSTONE_ANSAMBAR_LOCAL"},
    {0x2d, "VEID_FAXMDM_ANSTONE_BELLANS_LOCAL"},
    {0x2e, "VEID_FAXMDM_ANSTONE_V22_LOCAL"},
    {0x2f, "VEID_FAXMDM_ANSTONE_V8BIS_LOCAL"},
    {0x30, "VEID_FAXMDM_V21FLAG_LOCAL"},
    {0x31, "VEID_FAXMDM_HS_FAX_SEND_V21FLAG_LOCAL"},
    {0x32, "VEID_FAXMDM_HS_FAX_RECV_V21FLAG_LOCAL"},
    {0x33, "VEID_FAXMDM_ANSTONE_OFF_LOCAL"},
    {0x34, "VEID_FAXMDM_ANSTONE_V21C2_LOCAL"},
    {0x35, "VEID_FAXMDM_ANSTONE_V21C1_LOCAL"},
    {0x36, "VEID_FAXMDM_ANSTONE_V23_LOCAL"},
    {0x37, "VEID_FAXMDM_ANSTONE_BELL202ANS_LOCAL"},
    {0x38, "VEID_FAXMDM_ANSTONE_BELL202CP_LOCAL"},
    {0x3c, "VEID_FAXMDM_ANSTONE_CNG_REMOTE"},
    {0x3d, "VEID_FAXMDM_ANSTONE_ANS_REMOTE"},
    {0x3e, "VEID_FAXMDM_ANSTONE_ANSAM_REMOTE"},
    {0x3f, "VEID_FAXMDM_ANSTONE_ANSBAR_REMOTE"},
    {0x40, "VEID_FAXMDM_ANSTONE_ANSAMBAR_REMOTE"},
    {0x41, "VEID_FAXMDM_ANSTONE_BELLANS_REMOTE"},
    {0x42, "VEID_FAXMDM_ANSTONE_V22_REMOTE"},
    {0x43, "VEID_FAXMDM_ANSTONE_V8BIS_REMOTE"},
    {0x44, "VEID_FAXMDM_V21FLAG_REMOTE"},
    {0x45, "VEID_FAXMDM_HS_FAX_SEND_V21FLAG_REMOTE"},
    {0x46, "VEID_FAXMDM_HS_FAX_RECV_V21FLAG_REMOTE"},
    {0x47, "VEID_FAXMDM_ANSTONE_OFF_REMOTE"},
    {0x48, "VEID_FAXMDM_ANSTONE_V21C2_REMOTE"},
    {0x49, "VEID_FAXMDM_ANSTONE_V21C1_REMOTE"},
    {0x4a, "VEID_FAXMDM_ANSTONE_V23_REMOTE"},
    {0x4b, "VEID_FAXMDM_ANSTONE_BELL202ANS_REMOTE"},
    {0x4c, "VEID_FAXMDM_ANSTONE_BELL202CP_REMOTE"},
    {0x50, "VEID_FAXMDM_FAST_FAXTONE_LOCAL"},
    {0x51, "VEID_FAXMDM_FAST_MODEMTONE_LOCAL"},
    {0x55, "VEID_FAXMDM_FAST_FAXTONE_REMOTE"},
    {0x56, "VEID_FAXMDM_FAST_MODEMTONE_REMOTE"},
    {0x5a, "VEID_FAXMDM_V152_RTP_VBD"},
    {0x5b, "VEID_FAXMDM_V152_RTP_AUDIO"},
    {0x5c, "VEID_FAXMDM_V152_SIG_CED"},
    {0x5d, "VEID_FAXMDM_V152_TDM_SIG_END"},
    {0x5e, "VEID_FAXMDM_V152_BI_SILENCE"},
    {0x60, "VEID_FAXMDM_V150_SIG_MODEM"},
    {0x64, "VEID_FAXMDM_SILENCE_TDM"},
    {0x65, "VEID_FAXMDM_SILENCE_IP"},
    {0x66, "VEID_FAXMDM_SILENCE_TDM_IP"},
    {0x82, "VEID_FAXMDM_T38_FAX_END"},
};

// Digit ids are small numbers here, not the ASCII codes of kDtmf: digit 5 is 0x200005 in this
// group but 0x10035 in that one.
constexpr VeidName kRfc2833Rx[] = {
    {0x00, "VEID_RFC2833_RX_WILDCARD"},
    {0x01, "VEID_RFC2833_RX_DTMF_1"},
    {0x02, "VEID_RFC2833_RX_DTMF_2"},
    {0x03, "VEID_RFC2833_RX_DTMF_3"},
    {0x04, "VEID_RFC2833_RX_DTMF_4"},
    {0x05, "VEID_RFC2833_RX_DTMF_5"},
    {0x06, "VEID_RFC2833_RX_DTMF_6"},
    {0x07, "VEID_RFC2833_RX_DTMF_7"},
    {0x08, "VEID_RFC2833_RX_DTMF_8"},
    {0x09, "VEID_RFC2833_RX_DTMF_9"},
    {0x0a, "VEID_RFC2833_RX_DTMF_STAR"},
    {0x0b, "VEID_RFC2833_RX_DTMF_POUND"},
    {0x0c, "VEID_RFC2833_RX_DTMF_A"},
    {0x0d, "VEID_RFC2833_RX_DTMF_B"},
    {0x0e, "VEID_RFC2833_RX_DTMF_C"},
    {0x0f, "VEID_RFC2833_RX_DTMF_D"},
    {0x10, "VEID_RFC2833_RX_DTMF_FLASH"},
    {0x20, "VEID_RFC2833_RX_DATA_FAX_ANS"},
    {0x21, "VEID_RFC2833_RX_DATA_FAX_ANSBAR"},
    {0x22, "VEID_RFC2833_RX_DATA_FAX_ANSAM"},
    {0x23, "VEID_RFC2833_RX_DATA_FAX_ANSAMBAR"},
    {0x24, "VEID_RFC2833_RX_DATA_FAX_CNG"},
    {0x25, "VEID_RFC2833_RX_DATA_FAX_V21_CH1_B0"},
    {0x26, "VEID_RFC2833_RX_DATA_FAX_V21_CH1_B1"},
    {0x27, "VEID_RFC2833_RX_DATA_FAX_V21_CH2_B0"},
    {0x28, "VEID_RFC2833_RX_DATA_FAX_V21_CH2_B1"},
    {0x29, "VEID_RFC2833_RX_DATA_FAX_CRDI"},
    {0x2a, "VEID_RFC2833_RX_DATA_FAX_CRDR"},
    {0x2b, "VEID_RFC2833_RX_DATA_FAX_CRE"},
    {0x2c, "VEID_RFC2833_RX_DATA_FAX_ESI"},
    {0x2d, "VEID_RFC2833_RX_DATA_FAX_ESR"},
    {0x2e, "VEID_RFC2833_RX_DATA_FAX_MRDI"},
    {0x2f, "VEID_RFC2833_RX_DATA_FAX_MRDR"},
    {0x30, "VEID_RFC2833_RX_DATA_FAX_MRE"},
    {0x31, "VEID_RFC2833_RX_DATA_FAX_CT"},
};

// For example 0x40000b splits into type 0x40 and id 0x0b and gives VEID_DSP_FSK_CLID_END.
constexpr VeidName kDsp[] = {
    {0x0a, "VEID_DSP_DTMF_CLID_END"},         {0x0b, "VEID_DSP_FSK_CLID_END"},
    {0x0c, "VEID_DSP_FSK_CLID_TYPE2_NO_ACK"}, {0x14, "VEID_DSP_LOCAL_TONE_END"},
    {0x15, "VEID_DSP_REMOTE_TONE_END"},       {0x16, "VEID_DSP_LOCAL_TONE_USER_STOP"},
    {0x17, "VEID_DSP_REMOTE_TONE_USER_STOP"},
};

// N is deduced from the array reference, so the count follows the table when rows are added or
// removed. A plain pointer would not compile here.
template <std::size_t N>
constexpr VeidGroup group(uint16_t type, const VeidName (&names)[N]) {
    return VeidGroup{type, names, N};
}

// A new table is not found until it is listed here. The types are single bits but are compared as
// whole numbers, so a code that combines two of them, such as 0x30000, matches no group.
constexpr VeidGroup kGroups[] = {
    group(0x1, kDtmf),      group(0x2, kHook),       group(0x4, kEnergy), group(0x8, kDect),
    group(0x10, kFaxModem), group(0x20, kRfc2833Rx), group(0x40, kDsp),
};

// The special values outside the type groups.
constexpr struct {
    // Holds a full 32-bit code, unlike the 16-bit ids of the group tables, because a mask such as
    // 0xffff0000 covers the type half.
    uint32_t code;
    const char* name;
} kSpecial[] = {
    {0x0, "VEID_NONE"},
    {0xff, "VEID_DTMF_DIGIT_MASK"},
    {0xffff, "VEID_MASK_ID"},
    {0xffff0000, "VEID_MASK_TYPE"},
};

}  // namespace

const char* GetVeidName(uint32_t code) {
    // These values need their own pass: their upper halves are 0 or 0xffff, which no group has, so
    // the search below would report them as "unknown".
    for (const auto& special : kSpecial) {
        if (special.code == code) return special.name;
    }
    // The code is unsigned, so the shift fills with zeros: 0x10001e gives type 0x10 and id 0x1e,
    // which is VEID_FAXMDM_FAX_CED.
    const uint32_t type = code >> 16;
    const uint32_t id = code & 0xffff;
    for (const VeidGroup& g : kGroups) {
        if (g.type != type) continue;
        for (std::size_t i = 0; i < g.count; ++i) {
            if (g.names[i].id == id) return g.names[i].name;
        }
    }
    // Reached for an unlisted type as well as for an unlisted id of a known type. The result is
    // never null, so it can go straight into a "%s" of a log call.
    return "unknown";
}
