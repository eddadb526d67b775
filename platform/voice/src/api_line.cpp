// Entry points: tones, ring, LED, voice path, conference and the FXO line.
#include "api_support.h"
#include "record_json.h"
#include "rtp_journal.h"
#include "voiceapi.h"

using voicesim::journalInts;
using voicesim::JsonObject;
using voicesim::Runtime;

extern "C" {

int vnh_SetPlayTone(int chid, int sid, int tone, int play, int dir) {
    return journalInts(
        "vnh_SetPlayTone",
        {{"chid", chid}, {"sid", sid}, {"tone", tone}, {"play", play}, {"dir", dir}});
}

int vnh_SetRingFxs(int chid, int ring) {
    return journalInts("vnh_SetRingFxs", {{"chid", chid}, {"ring", ring}});
}

int vnh_SetSlicRingCadence(int chid, int on_ms, int off_ms) {
    return journalInts("vnh_SetSlicRingCadence",
                       {{"chid", chid}, {"on_ms", on_ms}, {"off_ms", off_ms}});
}

int vnh_SetLedDisplay(int chid, int led, int mode) {
    return journalInts("vnh_SetLedDisplay", {{"chid", chid}, {"led", led}, {"mode", mode}});
}

int vnh_enable_pcm(int chid, int enable) {
    return journalInts("vnh_enable_pcm", {{"chid", chid}, {"enable", enable}});
}

int vnh_SetPcmLoopMode(int group, int enable, int chid_a, int chid_b) {
    return journalInts(
        "vnh_SetPcmLoopMode",
        {{"group", group}, {"enable", enable}, {"chid_a", chid_a}, {"chid_b", chid_b}});
}

int vnh_SetTranSessionID(int chid, int sid, int enable) {
    return voicesim::journaled("vnh_SetTranSessionID", [&](JsonObject& entry, Runtime& runtime) {
        entry.num("chid", chid).num("sid", sid).num("enable", enable);
        // Session 255 with enable 0 is accepted as a request that names no particular session. So
        // (0, 255, 0) succeeds on a valid channel, while (0, 255, 1) passes only if validSession
        // accepts 255.
        const bool freeChannel = sid == 255 && enable == 0;
        return runtime.validChannel(chid) && (voicesim::validSession(sid) || freeChannel) ? 0 : -1;
    });
}

int vnh_SetRtpSessionState(int chid, int sid, int state) {
    return voicesim::journaled("vnh_SetRtpSessionState", [&](JsonObject& entry, Runtime& runtime) {
        // The arguments go into the entry before they are checked, so the entry already describes
        // the call when it is turned down.
        entry.num("chid", chid).num("sid", sid).num("state", state);
        if (!runtime.validChannel(chid) || !voicesim::validSession(sid)) return -1;
        // The media side decides the result from here on. It also receives the entry, so it can
        // add its own details to the same journal record.
        return voicesim::changeRtpState(entry, runtime.media(), chid, sid, state);
    });
}

int vnh_SetConference(const vnh_conference_t* conf) {
    return voicesim::journaled("vnh_SetConference", [&](JsonObject& entry, Runtime& runtime) {
        if (!conf) {
            // A null record is entered as an explicit null, which sets it apart from a record
            // whose fields are zero.
            entry.null("record");
            return -1;
        }
        entry.raw("record", voicesim::conferenceJson(*conf));
        // Only the record's own channel decides the result; its other fields are decoded for the
        // journal and not checked here.
        return runtime.validChannel(conf->chid) ? 0 : -1;
    });
}

int vnh_VoipResourceCheck(int chid, uint32_t media) {
    return voicesim::journaled(
        "vnh_VoipResourceCheck",
        [&](JsonObject& entry, Runtime& runtime) {
            entry.num("chid", chid).num("media", media);
            // The answer is 1 for free and 0 for busy, so an unknown channel reads as busy rather
            // than as -1, which a caller testing for nonzero would take as free.
            if (!runtime.validChannel(chid)) return 0;
            return runtime.sim().line(chid).resourcesFree ? 1 : 0;
        },
        voicesim::ShowResult::Always);
}

int vnh_DaaOffHook(int chid) {
    return voicesim::journaled(
        "vnh_DaaOffHook",
        [&](JsonObject& entry, Runtime& runtime) {
            entry.num("chid", chid);
            // An unknown channel gives the same failure code a line can report, not the -1 used by
            // most calls here. The result is always journaled because it comes from the line's
            // state and cannot be worked out from the arguments.
            if (!runtime.validChannel(chid)) return VNH_DAA_FAILURE;
            return runtime.sim().line(chid).daaResult;
        },
        voicesim::ShowResult::Always);
}

int vnh_DaaOnHook(int chid) {
    return journalInts("vnh_DaaOnHook", {{"chid", chid}});
}

}  // extern "C"
