// Rows of the framework's own tables that plug-ins read or that framework globals hold.
#pragma once

#include <cstddef>
#include <cstdint>

#include "omci/board_order.h"

extern "C" {

// VoIP configuration data (G.988 class 138), a table of the framework: 39 bytes.
typedef struct {
    // The number fields are arrays of bytes with alignment 1, so the compiler adds no padding
    // between them. That lets the 16-bit VoipConfigAddressPointer sit at the odd offset 9; a plain
    // std::uint16_t would move to 10 and shift what follows.
    MIB_BE16_T EntityId;                    // 0
    std::uint8_t AvailSignallingProtocols;  // 2
    std::uint8_t SignallingProtocolUsed;    // 3
    MIB_BE32_T AvailVoipConfigMethods;      // 4
    std::uint8_t VoipConfigMethodUsed;      // 8: 1 means configured by OMCI
    MIB_BE16_T VoipConfigAddressPointer;    // 9
    std::uint8_t VoipConfigState;           // 11
    std::uint8_t RetrieveProfile;           // 12
    // By the text convention of mib_contract.h, 26 bytes carry 25 characters and one extra byte;
    // 13 + 26 closes the row at 39.
    char ProfileVersion[26];                // 13
} MIB_TABLE_VOIPCONFIGDATA_T;

// The configuration method value that means "configured by OMCI".
#define MIB_VOIP_CONFIG_METHOD_OMCI 1

// Large String (G.988 class 157), a table of the framework: 393 bytes, fifteen parts of
// 25 characters each.
typedef struct {
    MIB_BE16_T EntityId;      // 0
    // One byte can hold up to 255 while the row has fifteen parts, so code that loops over the
    // parts has to cap the count at 15.
    std::uint8_t NumOfParts;  // 2
    // The parts lie back to back, so part n starts at 3 + 26 * (n - 1): part 2 at 29, part 15 at
    // 367. Inserting a field between them would break code that steps through them by 26 bytes.
    char Part1[26];           // 3
    char Part2[26];
    char Part3[26];
    char Part4[26];
    char Part5[26];
    char Part6[26];
    char Part7[26];
    char Part8[26];
    char Part9[26];
    char Part10[26];
    char Part11[26];
    char Part12[26];
    char Part13[26];
    char Part14[26];
    char Part15[26];  // 367
} MIB_TABLE_LARGE_STRING_T;

// 802.11 PHY FHSS DSSS IR tables (class 97): 34 bytes; the framework keeps one per radio.
typedef struct {
    MIB_BE16_T EntityID;                     // 0
    std::uint8_t dot11hopTime;               // 2
    // The class 97 plug-in copies a requested channel here for the radio concerned; 0 stands for
    // automatic choice.
    std::uint8_t dot11CurrentChannelNumber;  // 3
    MIB_BE16_T dot11MaxDwellTime;            // 4
    MIB_BE16_T dot11CurDwellTime;            // 6
    std::uint8_t dot11CurSet;                // 8
    std::uint8_t dot11CurPattern;            // 9
    std::uint8_t dot11CurIndex;              // 10
    // Two meanings share this field: in a row from the OLT it is a width in MHz (20 or 40), while
    // the class 97 plug-in stores a code of 0, 1 or 2 in the framework's copy.
    std::uint8_t dot11CurChannel;            // 11
    std::uint8_t dot11CCAModeSupported;      // 12
    std::uint8_t dot11CurrentCCAMode;        // 13
    MIB_BE32_T dot11EdThreshold;             // 14
    MIB_BE32_T dot11CcaWdTimerMax;           // 18
    MIB_BE32_T dot11CcaWdCountMax;           // 22
    MIB_BE32_T dot11CcaWdTimerMin;           // 26
    MIB_BE32_T dot11CcaWdCountMin;           // 30
} MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T;

}  // extern "C"

// Plug-ins and framework are built separately and exchange rows as raw bytes, so a changed size or
// offset must stop the build instead of misreading fields at run time.
static_assert(sizeof(MIB_TABLE_VOIPCONFIGDATA_T) == 39);
static_assert(offsetof(MIB_TABLE_VOIPCONFIGDATA_T, AvailVoipConfigMethods) == 4);
static_assert(offsetof(MIB_TABLE_VOIPCONFIGDATA_T, VoipConfigMethodUsed) == 8);
static_assert(offsetof(MIB_TABLE_VOIPCONFIGDATA_T, VoipConfigAddressPointer) == 9);
static_assert(offsetof(MIB_TABLE_VOIPCONFIGDATA_T, ProfileVersion) == 13);

static_assert(sizeof(MIB_TABLE_LARGE_STRING_T) == 393);
static_assert(offsetof(MIB_TABLE_LARGE_STRING_T, NumOfParts) == 2);
// Parts 1, 2 and 15 are enough to pin the 26-byte step: 3 + 26 = 29 and 3 + 14 * 26 = 367.
static_assert(offsetof(MIB_TABLE_LARGE_STRING_T, Part1) == 3);
static_assert(offsetof(MIB_TABLE_LARGE_STRING_T, Part2) == 29);
static_assert(offsetof(MIB_TABLE_LARGE_STRING_T, Part15) == 367);

static_assert(sizeof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T) == 34);
static_assert(offsetof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T, dot11CurrentChannelNumber) == 3);
static_assert(offsetof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T, dot11MaxDwellTime) == 4);
static_assert(offsetof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T, dot11CurDwellTime) == 6);
static_assert(offsetof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T, dot11CurSet) == 8);
static_assert(offsetof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T, dot11CurChannel) == 11);
static_assert(offsetof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T, dot11CurrentCCAMode) == 13);
static_assert(offsetof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T, dot11EdThreshold) == 14);
static_assert(offsetof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T, dot11CcaWdTimerMax) == 18);
static_assert(offsetof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T, dot11CcaWdCountMax) == 22);
static_assert(offsetof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T, dot11CcaWdTimerMin) == 26);
static_assert(offsetof(MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T, dot11CcaWdCountMin) == 30);
