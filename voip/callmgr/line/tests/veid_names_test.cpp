// Names of the voice library's event codes in the logs.
#include <gtest/gtest.h>

#include "callmgr/hook_events.h"

namespace {

// Checks the lookup from event code to log name, where the upper 16 bits hold the type and the
// lower 16 the id within it. 0x10032 is type 1, id 0x32, while 0x10046 has the same type but an id
// without a name, so it gives "unknown".
TEST(VeidNames, CodesByTypeAndId) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x10032, "VEID_DTMF_2"},
        {0x1002a, "VEID_DTMF_STAR"},
        {0x20002, "VEID_HOOK_PHONE_FLASH_HOOK"},
        {0x20013, "VEID_HOOK_OUTBAND_FLASH_EVENT"},
        {0x40000, "VEID_ENERGY"},
        {0x80003, "VEID_DECT_BUTTON_NOT_DEFINED"},
        {0x100029, "VEID_FAXMDM_ANSTONE_ANS_LOCAL"},
        {0x100047, "VEID_FAXMDM_ANSTONE_OFF_REMOTE"},
        {0x10004c, "VEID_FAXMDM_ANSTONE_BELL202CP_REMOTE"},
        {0x100082, "VEID_FAXMDM_T38_FAX_END"},
        {0x200000, "VEID_RFC2833_RX_WILDCARD"},
        {0x200031, "VEID_RFC2833_RX_DATA_FAX_CT"},
        {0x400017, "VEID_DSP_REMOTE_TONE_USER_STOP"},
        {0x0, "VEID_NONE"},
        {0xffff0000, "VEID_MASK_TYPE"},
        // Ids and types that name nothing.
        {7, "unknown"},
        {0x10046, "unknown"},
        {0x100026, "unknown"},
        {0x30000, "unknown"},
        {0x800000, "unknown"},
    };
    // The names are compared as text, and a failure prints the code in hex as the table writes it.
    for (const auto& c : cases) EXPECT_STREQ(GetVeidName(c.code), c.name) << std::hex << c.code;
}

}  // namespace
