// Entry points: the feature word, event polls and hook state.
#include "api_support.h"
#include "voiceapi.h"

using voicesim::JsonObject;
using voicesim::Line;
using voicesim::Runtime;

// Static storage starts both words at zero; vnh_GetVoIPFeature copies the runtime's words into
// them.
uint32_t g_VoIP_Feature[2];

namespace {

// An FXS or FXO event poll: the channel's next ready event, or -1.
int pollHookEvent(const char* call, int chid, int* event, bool fxs) {
    // The callback returns true when the poll should be journaled. An empty queue and a wrong
    // argument both return false, so `bad` is what tells the two apart.
    return voicesim::polled(call, [&](JsonObject& entry, Runtime& runtime, bool& bad) {
        if (event) *event = VNH_EVENT_NONE;
        // The pointer is checked before the queue is touched, so a call that has nowhere to put an
        // event does not consume one.
        if (!event || !runtime.validChannel(chid)) {
            bad = true;
            return false;
        }
        Line& line = runtime.sim().line(chid);
        // This has to be a reference: popping from a copy would hand out the same event on every
        // poll.
        auto& queue = fxs ? line.fxs : line.fxo;
        if (queue.empty()) return false;
        *event = queue.front();
        queue.pop_front();
        // The hook state changes when the off-hook or on-hook event is taken from the queue, so an
        // event still waiting there has not yet moved it. After an off-hook is polled here,
        // vnh_GetPhoneState reports 1. The `fxs` test keeps FXO codes from touching the hook.
        if (fxs && *event == VNH_FXS_OFF_HOOK) line.hook = 1;
        if (fxs && *event == VNH_FXS_ON_HOOK) line.hook = 0;
        entry.num("chid", chid).num("event", *event);
        return true;
    });
}

}  // namespace

extern "C" {

int vnh_GetVoIPFeature(void) {
    return voicesim::journaled("vnh_GetVoIPFeature", [](JsonObject& entry, Runtime& runtime) {
        g_VoIP_Feature[0] = runtime.feature()[0];
        g_VoIP_Feature[1] = runtime.feature()[1];
        entry.num("word0", g_VoIP_Feature[0]).num("word1", g_VoIP_Feature[1]);
        return 0;
    });
}

int vnh_GetFxsEvent(int chid, int* event) {
    return pollHookEvent("vnh_GetFxsEvent", chid, event, true);
}

int vnh_GetFxoEvent(int chid, int* event) {
    return pollHookEvent("vnh_GetFxoEvent", chid, event, false);
}

int vnh_GetDspEvent(int chid, int sid, uint32_t* event, uint32_t* payload) {
    return voicesim::polled("vnh_GetDspEvent", [&](JsonObject& entry, Runtime& runtime, bool& bad) {
        if (event) *event = 0;
        if (payload) *payload = 0;
        // `payload` is optional but `event` is not. The session must be checked here because it
        // indexes the line's `dsp` queues below.
        if (!event || !runtime.validChannel(chid) || !voicesim::validSession(sid)) {
            bad = true;
            return false;
        }
        auto& queue = runtime.sim().line(chid).dsp[sid];
        if (queue.empty()) return false;
        *event = queue.front().event;
        if (payload) *payload = queue.front().payload;
        entry.num("chid", chid)
            .num("sid", sid)
            .num("event", queue.front().event)
            .num("payload", queue.front().payload);
        // The pop comes last because the event and payload are read through front(), which refers
        // to the element being removed.
        queue.pop_front();
        return true;
    });
}

int vnh_GetRfc2833RxEvent(int chid, int sid, uint32_t* event) {
    return voicesim::polled(
        "vnh_GetRfc2833RxEvent", [&](JsonObject& entry, Runtime& runtime, bool& bad) {
            if (event) *event = 0;
            if (!event || !runtime.validChannel(chid) || !voicesim::validSession(sid)) {
                bad = true;
                return false;
            }
            auto& queue = runtime.sim().line(chid).rfc2833[sid];
            if (queue.empty()) return false;
            *event = queue.front();
            // Popping before journaling is fine here, since the entry is filled from the caller's
            // copy of the event.
            queue.pop_front();
            entry.num("chid", chid).num("sid", sid).num("event", *event);
            return true;
        });
}

int vnh_GetFaxModemEvent(int chid, uint32_t* detection, uint32_t* event, int clear) {
    return voicesim::polled(
        "vnh_GetFaxModemEvent", [&](JsonObject& entry, Runtime& runtime, bool& bad) {
            if (detection) *detection = 0;
            if (event) *event = 0;
            if (!detection || !runtime.validChannel(chid)) {
                bad = true;
                return false;
            }
            auto& queue = runtime.sim().line(chid).fax;
            // The channel and `clear` are entered before the queue is looked at, so an
            // acknowledgement that finds no event still has its arguments in the journal. `clear`
            // decides only whether an empty poll is journaled; a waiting event is removed whatever
            // its value.
            entry.num("chid", chid).num("clear", clear);
            if (queue.empty()) return clear != 0;  // an acknowledgement is journaled anyway
            *detection = queue.front().detection;
            if (event) *event = queue.front().event;
            entry.num("detection", queue.front().detection).num("event", queue.front().event);
            queue.pop_front();
            return true;
        });
}

int vnh_GetFaxEndDetect(int chid, uint32_t* ended) {
    return voicesim::polled("vnh_GetFaxEndDetect",
                            [&](JsonObject& entry, Runtime& runtime, bool& bad) {
                                if (ended) *ended = 0;
                                if (!ended || !runtime.validChannel(chid)) {
                                    bad = true;
                                    return false;
                                }
                                Line& line = runtime.sim().line(chid);
                                // Ends are counted rather than stored as a flag, so none is lost
                                // when several come between polls. With two pending, two polls
                                // report 1 and the third reports 0.
                                if (line.faxEnds == 0) return false;
                                --line.faxEnds;
                                *ended = 1;
                                entry.num("chid", chid).num("ended", 1);
                                return true;
                            });
}

int vnh_GetPhoneState(int chid, long* hook_state) {
    return voicesim::polled("vnh_GetPhoneState", [&](JsonObject&, Runtime& runtime, bool& bad) {
        // A bad call leaves `hook_state` as the caller had it, unlike the event polls, which clear
        // their outputs first.
        if (!hook_state || !runtime.validChannel(chid)) {
            bad = true;
            return false;
        }
        *hook_state = runtime.sim().line(chid).hook;
        // Reading the hook consumes nothing, so even a good read returns false and stays out of
        // the journal, however often the caller repeats it.
        return false;
    });
}

// This passes the action to the journal and does not set the line's `hook` itself; that follows
// the FXS events taken by vnh_GetFxsEvent.
int vnh_OnHookAction(int chid) {
    return voicesim::journalInts("vnh_OnHookAction", {{"chid", chid}});
}

int vnh_OffHookAction(int chid) {
    return voicesim::journalInts("vnh_OffHookAction", {{"chid", chid}});
}

}  // extern "C"
