// Country parameters of the call manager's own: the tone tables of six countries loaded
// into the voice library's custom tone set, with their impedance and ring cadence.
#include "callmgr/country_tones.h"

#include <cstring>

#include "callmgr/flash_config_layout.h"
#include "callmgr/voip_ports.h"
#include "onu/big_endian.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace flash = callmgr::flash;

namespace {

// The voice library's custom tone set.
constexpr int kCustomToneSet = 13;
constexpr uint32_t kLevel = 7;

// One tone: type (0 plain, 1 modulated), on/off cadence pairs in ms (an off time of 0:
// continuous), the frequency count (word 11), the frequency words stored and the number
// of level words (each 7).
struct Tone {
    int number;
    uint8_t type;
    // Counts on/off pairs, not words: {200, 200, 200, 10000} has 2 segments. A wrong count would
    // no longer agree with the cadence beside it.
    uint8_t segments;
    // Nine words fill record words 2 to 10. Values left out of the table are zero.
    uint16_t cadence[9];
    uint8_t count;
    // May hold more values than count says: the Russian call waiting tone has count 1 but stores
    // 425 twice, and both are written to the record.
    uint16_t frequency[4];
    // Kept apart from count, since the two can differ. It must not exceed 4, so that the levels
    // stay within words 16 to 19.
    uint8_t levels;
};

// The settings for one country, found by its number. The tone array has room for eight, and
// toneCount must match the entries filled in: India has 8, the others 7. Too high a count would
// load zeroed entries as tone number 0.
struct CountryTable {
    int country;
    const char* log;
    int impedance;            // 0: none
    bool ringCadence;         // every line rings 1000 ms on / 4000 ms off
    bool ringCadenceIfEight;  // the same only when ring_cadence is 8
    Tone tones[8];
    int toneCount;
};

constexpr int kDial = VNH_TONE_DIAL;
constexpr int kRingback = VNH_TONE_RINGBACK;
constexpr int kBusy = VNH_TONE_BUSY;
constexpr int kStutter = VNH_TONE_STUTTER;
constexpr int kWaiting = VNH_TONE_CALL_WAITING;
constexpr int kCustom = VNH_TONE_CUSTOM;
constexpr int kHold = VNH_TONE_HOLD;
constexpr int kVoicemail = VNH_TONE_VOICEMAIL;

// In loading order: 12, 16, 17, 18, 27, 50, (37,) 14.
constexpr CountryTable kCountries[] = {
    {13,
     "TONE use russian \n",
     0,
     false,
     true,
     {{kDial, 0, 1, {2000, 0}, 1, {425}, 1},
      {kRingback, 0, 1, {1000, 4000}, 1, {425}, 1},
      {kBusy, 0, 1, {350, 350}, 1, {425}, 1},
      {kStutter, 0, 1, {200, 200}, 1, {425}, 1},
      {kWaiting, 0, 2, {200, 200, 200, 10000}, 1, {425, 425}, 2},
      {kCustom, 0, 1, {1000, 4000}, 1, {425}, 1},
      {kVoicemail, 0, 1, {1000, 1000}, 1, {425}, 1}},
     7},
    {14,
     "TONE use spain \n",
     9,
     false,
     false,
     {{kDial, 0, 1, {2000, 0}, 1, {425}, 1},
      {kRingback, 0, 1, {1500, 3000}, 1, {425}, 1},
      {kBusy, 0, 1, {200, 200}, 1, {425}, 1},
      {kStutter, 0, 3, {200, 200, 200, 200, 200, 600}, 1, {425}, 1},
      {kWaiting, 0, 2, {175, 175, 175, 3500}, 1, {425, 425}, 2},
      {kCustom, 0, 1, {1000, 100}, 1, {425}, 1},
      {kVoicemail, 0, 1, {1000, 1000}, 1, {425}, 1}},
     7},
    {15,
     "TONE use india \n",
     0,
     false,
     false,
     {{kDial, 0, 1, {2000, 0}, 2, {400, 425}, 2},
      {kRingback, 1, 2, {400, 200, 400, 2000}, 2, {400, 25}, 2},
      {kBusy, 0, 1, {750, 750}, 1, {400}, 1},
      {kStutter, 0, 1, {250, 250}, 1, {400}, 1},
      {kWaiting, 0, 2, {200, 100, 200, 7500}, 1, {400, 400}, 2},
      {kCustom, 0, 1, {2800, 200}, 1, {400}, 1},
      {kHold, 0, 2, {250, 250, 250, 3250}, 1, {400, 400}, 2},
      {kVoicemail, 0, 1, {2800, 200}, 1, {400}, 1}},
     8},
    {16,
     "TONE use guatemala \n",
     0,
     false,
     false,
     {{kDial, 0, 1, {2000, 0}, 1, {425}, 1},
      {kRingback, 0, 1, {1000, 4000}, 1, {425}, 1},
      {kBusy, 0, 1, {500, 500}, 1, {425}, 1},
      {kStutter, 0, 1, {200, 200}, 1, {425}, 1},
      {kWaiting, 0, 2, {200, 200, 200, 10000}, 1, {425, 425}, 2},
      {kCustom, 0, 1, {1000, 4000}, 1, {425}, 1},
      {kVoicemail, 0, 1, {1000, 1000}, 1, {425}, 1}},
     7},
    {18,
     "TONE use brazil \n",
     0,
     true,
     false,
     {{kDial, 0, 1, {2000, 0}, 1, {425}, 1},
      {kRingback, 0, 1, {1000, 4000}, 1, {425}, 1},
      {kBusy, 0, 1, {250, 250}, 1, {425}, 1},
      {kStutter, 0, 2, {750, 250, 250, 250}, 1, {425, 425}, 1},
      {kWaiting, 0, 2, {60, 250, 60, 9000}, 1, {425}, 2},
      {kCustom, 0, 1, {1000, 4000}, 1, {425}, 1},
      // Brazil's voicemail tone is not given by the operator: the common 1 s on / 1 s off.
      {kVoicemail, 0, 1, {1000, 1000}, 1, {425}, 1}},
     7},
    {19,
     "TONE use NEW_Zealand \n",
     20,
     false,
     false,
     {{kDial, 0, 1, {2000, 0}, 1, {400}, 1},
      {kRingback, 0, 2, {400, 200, 400, 2000}, 2, {400, 450}, 2},
      {kBusy, 0, 1, {500, 500}, 1, {400}, 1},
      {kStutter, 0, 1, {250, 250}, 1, {400}, 1},
      {kWaiting, 0, 3, {200, 3000, 200, 3000, 200, 3000}, 1, {400}, 1},
      {kCustom, 0, 1, {1000, 100}, 1, {400}, 1},
      {kVoicemail, 0, 1, {1000, 1000}, 1, {400}, 1}},
     7},
};

// The 1296-byte record of a tone: 324 big-endian words, the first twenty set.
vnh_tone_record_t toneRecord(const Tone& tone) {
    vnh_tone_record_t record;
    // Clears the whole record, so words 20 to 323 and any unused level words go out as zero.
    std::memset(&record, 0, sizeof record);
    auto word = [&record](int index, uint32_t value) {
        // Each word is stored as four bytes, high byte first, whatever the processor's own order:
        // 425 becomes 00 00 01 A9.
        onu::storeBigEndian(record.word[index], value, 4);
    };
    word(0, tone.type);
    word(1, tone.segments);
    // The Russian busy tone shows the layout: word 0 is 0, word 1 is 1, words 2 and 3 are 350,
    // words 4 to 10 are 0, word 11 is 1, word 12 is 425 and word 16 is 7.
    for (int i = 0; i < 9; ++i) word(2 + i, tone.cadence[i]);
    word(11, tone.count);
    for (int i = 0; i < 4; ++i) word(12 + i, tone.frequency[i]);
    for (int i = 0; i < tone.levels; ++i) word(16 + i, kLevel);
    return record;
}

// The loop depends on g_MaxVoIPPorts, so the line count must be set before country parameters are
// applied.
void ringEveryLine() {
    for (int chid = 0; chid < g_MaxVoIPPorts; ++chid) vnh_SetSlicRingCadence(chid, 1000, 4000);
}

}  // namespace

// Applies the configured country to the voice library. A country with a table here has its tones
// written one by one into the custom set; any other number is passed to vnh_SetCountry. The result
// is 0 on every path, including a null configuration, so it tells the caller nothing about
// success.
extern "C" int qlx_country_para_update(const uint8_t* config_base) {
    if (!config_base) return 0;
    // The layout's offsets are counted from a point before the global part, while config_base
    // points at that part, so its start is subtracted. Both settings are read as single bytes.
    const int country = config_base[flash::country.offset - flash::kGlobalOffset];
    const int cadence = config_base[flash::ring_cadence.offset - flash::kGlobalOffset];
    vnh_SetCountryTone(kCustomToneSet);
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_country_para_update ,index is %d\n", country);
    for (const CountryTable& table : kCountries) {
        // Tables exist for 13 to 16, 18 and 19. Country 17, for example, matches none and falls
        // through to the call after the loop.
        if (table.country != country) continue;
        QLX_SIP_LOG(QLX_LOG_INFO, "%s", table.log);
        // Only Spain (9) and New Zealand (20) set an impedance here; 0 skips the call.
        if (table.impedance) vnh_SetCountryImpedance(table.impedance);
        for (int i = 0; i < table.toneCount; ++i) {
            const vnh_tone_record_t record = toneRecord(table.tones[i]);
            vnh_SetUpdateTone(kCustomToneSet, table.tones[i].number, &record);
        }
        // Brazil sets the ring cadence every time, Russia only when the configured value is 8. For
        // the other tables no cadence is set here.
        if (table.ringCadence || (table.ringCadenceIfEight && cadence == 8)) ringEveryLine();
        return 0;
    }
    // Reached only when no table matched, since a match returns from inside the loop.
    vnh_SetCountry(country);
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_country_para_update use other country ,index is %d\n", country);
    return 0;
}
