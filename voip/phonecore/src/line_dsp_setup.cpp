// The voice library calls that set up a line's DSP channel when its core starts.
#include "phonecore/line_dsp_setup.h"

#include "callmgr/config_file.h"
#include "callmgr/flash_config.h"
#include "phonecore/phone_globals.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace flash = callmgr::flash;

namespace {

// Bits 18 to 21. setFaxAndGains ORs them into the line's stored mask, so a setting can add further
// bits but cannot switch these four off.
constexpr uint32_t kAnswerToneBits = 0x3C0000;
constexpr int kDefaultSilenceDbov = 55;
constexpr int kDefaultSilencePeriodMs = 10000;
// Index of the built-in cadence: 2 s on, 4 s off. The cadence tables hold 8 entries.
constexpr uint32_t kDefaultCadence = 8;
constexpr int kDefaultRingOnMs = 2000;
constexpr int kDefaultRingOffMs = 4000;
// Compared with the low three bits of caller_id_mode alone; each other value of those bits selects
// FSK.
constexpr int kDtmfCallerIdMode = 4;

// Reads one entry of a line's setting. index picks the entry where a setting holds several, such
// as entries 0 to 3 of speaker_agc.
int lineByte(int chid, const flash::Field& field, int index = 0) {
    return static_cast<int>(flash::read(field, chid, 0, index));
}

void setVadAndDtmf(TessivoCore* lc) {
    const int chid = lc->chid;
    // Unless vad_arg4_set is nonzero, the core's own field is overwritten with 1, so later readers
    // of lc->vad_arg4 see the value that the DSP was given.
    if (lc->vad_arg4_set == 0) lc->vad_arg4 = 1;
    for (int session = 0; session < 2; ++session)
        vnh_SetThresholdVadCng(chid, session, lc->vad_arg3, lc->vad_arg4, lc->vad_arg5,
                               lc->vad_arg6, lc->vad_arg7);
    vnh_SetDtmfMode(chid, lc->dtmf_mode);
    const int interval = static_cast<int>(flash::read(flash::rfc2833_interval, chid));
    const int interval2 = static_cast<int>(flash::read(flash::rfc2833_interval_2, chid));
    for (int session = 0; session < 2; ++session) {
        // The 0 or 1 before the interval tells the two settings apart; each session gets both,
        // which makes four calls for a line.
        vnh_SetRfc2833PacketInterval(chid, session, 0, interval);
        vnh_SetRfc2833PacketInterval(chid, session, 1, interval2);
    }
}

void setEcho(int chid) {
    // One stored value feeds both the G.168 canceller and the last argument of vnh_SetVbdEc, which
    // keeps the two in step. media_stream_start_with_dsp reads the same setting again when a call
    // starts.
    const int lec = lineByte(chid, flash::g168_echo_canceller);
    vnh_SetG168Lec(chid, lec);
    vnh_SetVbdEc(chid, 1, 2, lec);
    const int mode = lineByte(chid, flash::echo_tail_mode);
    const int length = lineByte(chid, flash::echo_tail_length);
    // A stored mode other than 0 or 1 is not passed on, and the echo tail then stays as the DSP
    // has it.
    if (mode == 1 || mode == 0) vnh_SetEchoTail(chid, length, mode, 5, 5, 0);
}

void setAgc(int chid) {
    vnh_SetSpkAgc(chid, lineByte(chid, flash::speaker_agc, 0), 55);
    vnh_SetSpkAgcLvl(chid, lineByte(chid, flash::speaker_agc, 1));
    vnh_SetSpkAgcGup(chid, lineByte(chid, flash::speaker_agc, 2));
    vnh_SetSpkAgcGdown(chid, lineByte(chid, flash::speaker_agc, 3));
    vnh_SetMicAgc(chid, lineByte(chid, flash::microphone_agc, 0), 55);
    vnh_SetMicAgcLvl(chid, lineByte(chid, flash::microphone_agc, 1));
    vnh_SetMicAgcGup(chid, lineByte(chid, flash::microphone_agc, 2));
    vnh_SetMicAgcGdown(chid, lineByte(chid, flash::microphone_agc, 3));
}

void setFaxAndGains(int chid) {
    vnh_SetFaxModemDet(chid, lineByte(chid, flash::fax_modem_detect));
    vnh_SetAnswerToneDet(chid, flash::read(flash::answer_tone_mask, chid) | kAnswerToneBits, 0, 10);
    if (g_app_config.silence_demo != 0)
        vnh_SetSilenceDetThreshold(chid, g_app_config.silence_dbov, g_app_config.silence_period);
    else
        vnh_SetSilenceDetThreshold(chid, kDefaultSilenceDbov, kDefaultSilencePeriodMs);
    const int rfc2833 = lineByte(chid, flash::fax_modem_rfc2833);
    // One byte is split into three flags, lowest bit first: 5 (binary 101) passes 1, 0, 1.
    vnh_SetFaxModemRfc2833(chid, rfc2833 & 1, (rfc2833 >> 1) & 1, (rfc2833 >> 2) & 1);
    vnh_SetVoiceGain(chid, flash::readSigned(flash::speaker_gain, chid),
                     flash::readSigned(flash::microphone_gain, chid));
}

void setCallerId(TessivoCore* lc) {
    const int chid = lc->chid;
    lc->caller_id_mode = static_cast<uint16_t>(flash::read(flash::caller_id_flags, chid) & 0xFFFF);
    lc->caller_id_digits = static_cast<int8_t>(flash::read(flash::caller_id_digits, chid));
    if ((lc->caller_id_mode & 7) == kDtmfCallerIdMode) {
        QLX_SIP_LOG(QLX_LOG_INFO, "Set Caller ID Mode to DTMF\n");
        // caller_id_digits packs two codes of two bits each, moved into the range 12 to 15. A
        // value of 6 (binary 0110) gives 14 for the first and 13 for the second. Bit 3 of the mode
        // picks 15 or 11 for the next argument.
        vnh_SetDtmfCidParam(chid, (lc->caller_id_digits & 3) + 12,
                            ((lc->caller_id_digits >> 2) & 3) + 12,
                            (lc->caller_id_mode & 0x8) != 0 ? 15 : 11, 80, 80, 300, 300);
    } else {
        QLX_SIP_LOG(QLX_LOG_INFO, "Set Caller ID Mode to FSK\n");
        vnh_SetFskArea(chid, lc->caller_id_mode | 0x100);
    }
    const int cwCallerId = flash::readSigned(flash::call_waiting_caller_id, chid);
    // The range test keeps a channel number outside the table from writing past g_cw_caller_id.
    if (chid >= 0 && chid < MAX_VOIP_PORTS) g_cw_caller_id[chid] = static_cast<uint8_t>(cwCallerId);
    if (cwCallerId != 0)
        QLX_SIP_LOG(QLX_LOG_INFO, "Enable CH%d Call Waiting Caller ID\n", chid);
    else
        QLX_SIP_LOG(QLX_LOG_INFO, "Disable CH%d Call Waiting Caller ID\n", chid);
}

void setRingCadence(int chid) {
    if (!VNH_VOIP_IS_FXS(g_VoIP_Feature, chid)) return;
    // The index is read without a channel and the tables below with channel 0, so the cadence is
    // shared by the FXS lines, not set for each.
    const uint32_t cadence = flash::read(flash::ring_cadence);
    // An index past the tables rings with the built-in cadence too.
    if (cadence >= kDefaultCadence) {
        vnh_SetSlicRingCadence(chid, kDefaultRingOnMs, kDefaultRingOffMs);
        return;
    }
    const int index = static_cast<int>(cadence);
    vnh_SetSlicRingCadence(chid, static_cast<int>(flash::read(flash::ring_on_ms, 0, 0, index)),
                           static_cast<int>(flash::read(flash::ring_off_ms, 0, 0, index)));
}

}  // namespace

// Needs lc->chid to be set already, since each step addresses the DSP and the settings by it. The
// two steps that take the whole core also write to it: the VAD default and the caller ID fields.
void tessivo_line_dsp_setup(TessivoCore* lc) {
    setVadAndDtmf(lc);
    setEcho(lc->chid);
    setAgc(lc->chid);
    setFaxAndGains(lc->chid);
    setCallerId(lc);
    setRingCadence(lc->chid);
}
