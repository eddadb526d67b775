// Entry points: DSP and line set-up, country, QoS and debug settings.
#include "api_support.h"
#include "record_json.h"
#include "voiceapi.h"

using voicesim::journalInts;
using voicesim::JsonObject;
using voicesim::Runtime;

extern "C" {

// The work is all in journalInts: it records the argument and answers 0, or -1 when chid is not a
// channel of the board. No queue or answer of the line is reset here.
int vnh_InitDsp(int chid) {
    return journalInts("vnh_InitDsp", {{"chid", chid}});
}

// This one goes through journaled directly, because it needs the simulator as well as the journal
// entry.
int vnh_SetFlushFifo(int chid) {
    return voicesim::journaled("vnh_SetFlushFifo", [&](JsonObject& entry, Runtime& runtime) {
        entry.num("chid", chid);
        // The check has to come before line(), which indexes its array without a bounds test. chid
        // is already in the entry, so a refused call still shows which channel was asked for.
        if (!runtime.validChannel(chid)) return -1;
        // Events the DSP had not handed out yet are dropped; scheduled ones still come.
        voicesim::Line& line = runtime.sim().line(chid);
        // Only queues are emptied. The faxEnds count, the hook state, the canned answers and a
        // running caller ID keep their values.
        line.fxs.clear();
        line.fxo.clear();
        // dsp and rfc2833 hold one queue per session, so the flush covers every session of the
        // channel.
        for (auto& queue : line.dsp) queue.clear();
        for (auto& queue : line.rfc2833) queue.clear();
        line.fax.clear();
        return 0;
    });
}

// No argument is named chid or sid, so journalInts has nothing to check and its result is 0 for
// any country, negative numbers included.
int vnh_SetCountry(int country) {
    return journalInts("vnh_SetCountry", {{"country", country}});
}

// Independent of vnh_SetCountry: neither call stores the country, so their order does not affect
// the result.
int vnh_SetCountryImpedance(int country) {
    return journalInts("vnh_SetCountryImpedance", {{"country", country}});
}

int vnh_SetCountryTone(int country) {
    return journalInts("vnh_SetCountryTone", {{"country", country}});
}

// The tone is decoded into the journal and not kept, so a later call cannot read it back from
// here.
int vnh_SetUpdateTone(int country, int tone, const vnh_tone_record_t* record) {
    return voicesim::journaled("vnh_SetUpdateTone", [&](JsonObject& entry, Runtime&) {
        entry.num("country", country).num("tone", tone);
        // A null record is journaled as null and answered with -1. Country and tone are written
        // first, so the failed call can still be told apart from others.
        if (!record) {
            entry.null("record");
            return -1;
        }
        // toneRecordJson reads all 324 words, so the pointer must refer to a complete record,
        // however few segments the tone uses.
        entry.raw("record", voicesim::toneRecordJson(*record));
        return 0;
    });
}

// The result depends on chid alone; the three times are journaled as passed and are not compared
// with each other.
int vnh_SetFlashHookTime(int chid, int min_ms, int max_ms, int release_ms) {
    return journalInts(
        "vnh_SetFlashHookTime",
        {{"chid", chid}, {"min_ms", min_ms}, {"max_ms", max_ms}, {"release_ms", release_ms}});
}

int vnh_SetPulseDigitDet(int chid, int mode, int pause_ms, int break_min, int break_max,
                         int make_min, int make_max) {
    // The strings become the JSON keys and the list order becomes the order in the journal, so
    // renaming or moving one changes what a journal reader sees.
    return journalInts("vnh_SetPulseDigitDet", {{"chid", chid},
                                                {"mode", mode},
                                                {"pause_ms", pause_ms},
                                                {"break_min", break_min},
                                                {"break_max", break_max},
                                                {"make_min", make_min},
                                                {"make_max", make_max}});
}

// With an empty list the loop in journalInts never runs, which leaves a result of 0 and no
// argument fields.
int vnh_qos_reset_dscp_priority(void) {
    return journalInts("vnh_qos_reset_dscp_priority", {});
}

// Both numbers are journaled without a range check, so a dscp of 100 is recorded and answered with
// 0 like any other.
int vnh_QosSetDscpPriority(int dscp, int priority) {
    return journalInts("vnh_QosSetDscpPriority", {{"dscp", dscp}, {"priority", priority}});
}

int vnh_SetRtpDscp(int dscp) {
    return journalInts("vnh_SetRtpDscp", {{"dscp", dscp}});
}

int vnh_SetSipDscp(int dscp) {
    return journalInts("vnh_SetSipDscp", {{"dscp", dscp}});
}

int vnh_SetThresholdVadCng(int chid, int sid, int vad_arg3, int vad_arg4, int vad_arg5,
                           int vad_arg6, int vad_arg7) {
    // chid must stay first, because journalInts checks a channel only in that position; sid is
    // checked wherever it stands. If either is bad the result is -1, yet all seven values are
    // still journaled.
    return journalInts("vnh_SetThresholdVadCng", {{"chid", chid},
                                                  {"sid", sid},
                                                  {"vad_arg3", vad_arg3},
                                                  {"vad_arg4", vad_arg4},
                                                  {"vad_arg5", vad_arg5},
                                                  {"vad_arg6", vad_arg6},
                                                  {"vad_arg7", vad_arg7}});
}

int vnh_SetDtmfMode(int chid, int mode) {
    return journalInts("vnh_SetDtmfMode", {{"chid", chid}, {"mode", mode}});
}

int vnh_SetRfc2833PacketInterval(int chid, int sid, int kind, int interval_ms) {
    // Here sid is checked too: a valid channel with a session of -1 or kSessions gives -1.
    return journalInts(
        "vnh_SetRfc2833PacketInterval",
        {{"chid", chid}, {"sid", sid}, {"kind", kind}, {"interval_ms", interval_ms}});
}

int vnh_SetG168Lec(int chid, int enable) {
    return journalInts("vnh_SetG168Lec", {{"chid", chid}, {"enable", enable}});
}

int vnh_SetVbdEc(int chid, int vbd, int ec_mode, int lec) {
    return journalInts("vnh_SetVbdEc",
                       {{"chid", chid}, {"vbd", vbd}, {"ec_mode", ec_mode}, {"lec", lec}});
}

int vnh_SetEchoTail(int chid, int tail_ms, int nlp, int nlp_attack, int nlp_release, int reserved) {
    // The reserved argument is journaled like the others, so a caller that passes something
    // unusual in it can be noticed.
    return journalInts("vnh_SetEchoTail", {{"chid", chid},
                                           {"tail_ms", tail_ms},
                                           {"nlp", nlp},
                                           {"nlp_attack", nlp_attack},
                                           {"nlp_release", nlp_release},
                                           {"reserved", reserved}});
}

// The speaker AGC calls share no state: a level or gain set before the AGC is enabled gets the
// same result as one set after.
int vnh_SetSpkAgc(int chid, int enable, int target) {
    return journalInts("vnh_SetSpkAgc", {{"chid", chid}, {"enable", enable}, {"target", target}});
}

int vnh_SetSpkAgcLvl(int chid, int level) {
    return journalInts("vnh_SetSpkAgcLvl", {{"chid", chid}, {"level", level}});
}

int vnh_SetSpkAgcGup(int chid, int gain) {
    return journalInts("vnh_SetSpkAgcGup", {{"chid", chid}, {"gain", gain}});
}

int vnh_SetSpkAgcGdown(int chid, int gain) {
    return journalInts("vnh_SetSpkAgcGdown", {{"chid", chid}, {"gain", gain}});
}

// As with the speaker side, each microphone AGC call stands alone and only chid decides its
// result.
int vnh_SetMicAgc(int chid, int enable, int target) {
    return journalInts("vnh_SetMicAgc", {{"chid", chid}, {"enable", enable}, {"target", target}});
}

int vnh_SetMicAgcLvl(int chid, int level) {
    return journalInts("vnh_SetMicAgcLvl", {{"chid", chid}, {"level", level}});
}

int vnh_SetMicAgcGup(int chid, int gain) {
    return journalInts("vnh_SetMicAgcGup", {{"chid", chid}, {"gain", gain}});
}

int vnh_SetMicAgcGdown(int chid, int gain) {
    return journalInts("vnh_SetMicAgcGdown", {{"chid", chid}, {"gain", gain}});
}

int vnh_SetFaxModemDet(int chid, int mode) {
    return journalInts("vnh_SetFaxModemDet", {{"chid", chid}, {"mode", mode}});
}

int vnh_SetAnswerToneDet(int chid, uint32_t mask, int mode, int threshold) {
    // IntField holds an int64_t, so the unsigned mask keeps its value: 0xffffffff is journaled as
    // 4294967295, not as -1.
    return journalInts("vnh_SetAnswerToneDet",
                       {{"chid", chid}, {"mask", mask}, {"mode", mode}, {"threshold", threshold}});
}

int vnh_SetSilenceDetThreshold(int chid, int dbov, int period_ms) {
    // dbov is signed and is journaled with its sign.
    return journalInts("vnh_SetSilenceDetThreshold",
                       {{"chid", chid}, {"dbov", dbov}, {"period_ms", period_ms}});
}

int vnh_SetFaxModemRfc2833(int chid, int fax, int modem, int tdd) {
    return journalInts("vnh_SetFaxModemRfc2833",
                       {{"chid", chid}, {"fax", fax}, {"modem", modem}, {"tdd", tdd}});
}

int vnh_SetVoiceGain(int chid, int spk_gain, int mic_gain) {
    return journalInts("vnh_SetVoiceGain",
                       {{"chid", chid}, {"spk_gain", spk_gain}, {"mic_gain", mic_gain}});
}

int vnh_SetDtmfCidParam(int chid, int start_digit, int end_digit, int alert, int on_ms, int off_ms,
                        int before_ms, int after_ms) {
    // These times do not shape the simulated caller ID. How long one takes to send comes from
    // callerIdMs_ in the line simulator, whatever on_ms, off_ms, before_ms and after_ms say.
    return journalInts("vnh_SetDtmfCidParam", {{"chid", chid},
                                               {"start_digit", start_digit},
                                               {"end_digit", end_digit},
                                               {"alert", alert},
                                               {"on_ms", on_ms},
                                               {"off_ms", off_ms},
                                               {"before_ms", before_ms},
                                               {"after_ms", after_ms}});
}

int vnh_SetFskArea(int chid, int area) {
    // The area does not select FSK for later caller IDs; startCallerId is told the kind by its own
    // argument.
    return journalInts("vnh_SetFskArea", {{"chid", chid}, {"area", area}});
}

int vnh_debug(int level) {
    // The level has no effect on what is journaled afterwards by the calls here.
    return journalInts("vnh_debug", {{"level", level}});
}

int vnh_VoipOpenTapiDebug(int on) {
    return journalInts("vnh_VoipOpenTapiDebug", {{"on", on}});
}

}  // extern "C"
