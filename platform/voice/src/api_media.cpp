// Entry points: RTP, RTCP and T.38 configuration, caller ID, statistics and printing.
#include <cstring>
#include <type_traits>

#include "api_support.h"
#include "record_json.h"
#include "rtp_journal.h"
#include "voiceapi.h"

using voicesim::journalInts;
using voicesim::JsonObject;
using voicesim::Runtime;

namespace {

// Journals a configuration record decoded; its channel must exist. `keep` is true for the
// records the next start of the session's media uses.
template <typename Record>
int configure(const char* call, const Record* record, std::string (*decode)(const Record&),
              bool keep = false) {
    // The caller's `decode` turns the record into JSON, so one body serves all the configuration
    // types. The record is journaled before its channel is checked, and a rejected one is never
    // passed on to the media.
    return voicesim::journaled(call, [&](JsonObject& entry, Runtime& runtime) {
        if (!record) {
            entry.null("record");
            return -1;
        }
        entry.raw("record", decode(*record));
        if (!runtime.validChannel(static_cast<int>(record->chid))) return -1;
        // The test is made at compile time because this template is also built for record types
        // that are not meant for media().configure(). With a plain `if`, that call would have to
        // compile for every one of them. For those other types `keep` has no effect.
        if constexpr (std::is_same_v<Record, vnh_rtp_config_t> ||
                      std::is_same_v<Record, vnh_payload_config_t>) {
            if (keep) runtime.media().configure(*record);
        }
        return 0;
    });
}

// Canned counters of a session: fixed, different per channel and session.
vnh_rtp_statistics_t cannedStatistics(int chid, int sid) {
    vnh_rtp_statistics_t s{};
    // Channel 1, session 2 gives base 120, hence 1620 packets sent, 1610 received and 130 lost.
    // Bases stay distinct while session numbers are below 10; session 10 of channel 0 would equal
    // session 0 of channel 1.
    const auto base = static_cast<uint32_t>(100 * chid + 10 * sid);
    s.chid = static_cast<uint32_t>(chid);
    s.tx_packets = 1500 + base;
    s.tx_bytes = 240000 + base;
    s.rx_packets = 1490 + base;
    s.rx_bytes = 238400 + base;
    s.lost_packets = 10 + base;
    s.discarded_packets = 3 + base;
    // The two jitter buffer counts leave out the base, so they are the same for every session.
    s.jb_overruns = 1;
    s.jb_underruns = 2;
    s.max_jitter = 20 + base;
    s.max_delay = 40 + base;
    return s;
}

// Apart from the channel and session numbers, the figures are the same for every session. Members
// not set here stay zero from the initialiser.
vnh_rtcp_logger_t cannedRtcpLogger(int chid, int sid) {
    vnh_rtcp_logger_t r{};
    r.chid = static_cast<uint32_t>(chid);
    r.sid = static_cast<uint32_t>(sid);
    r.tx_packets = 1500;
    const uint8_t loss[4] = {5, 0, 2, 1};
    const uint32_t jitter[4] = {20, 1, 8, 6};
    const uint16_t rtd[4] = {40, 10, 25, 30};
    const uint8_t mos[4] = {4, 3, 4, 4};
    // These are the scores above in tenths, and the whole numbers are cut, not rounded: 38 stands
    // beside 3, and 44 beside 4.
    const uint16_t mos10[4] = {44, 38, 42, 41};
    // Arrays cannot be assigned, so each is copied bytewise. The size is that of the local array,
    // so its element type must match the member's and the member must hold at least four elements.
    std::memcpy(r.tx_loss, loss, sizeof loss);
    std::memcpy(r.tx_jitter, jitter, sizeof jitter);
    std::memcpy(r.tx_rtd, rtd, sizeof rtd);
    std::memcpy(r.tx_mos, mos, sizeof mos);
    std::memcpy(r.tx_mos_x10, mos10, sizeof mos10);
    r.rx_packets = 1490;
    std::memcpy(r.rx_loss, loss, sizeof loss);
    std::memcpy(r.rx_jitter, jitter, sizeof jitter);
    std::memcpy(r.rx_rtd, rtd, sizeof rtd);
    std::memcpy(r.rx_mos, mos, sizeof mos);
    r.rx_mos_avg_x10 = 42;
    return r;
}

}  // namespace

extern "C" {

int vnh_SetRtpConfig(const vnh_rtp_config_t* cfg) {
    // The final `true` keeps the record for the next media start, as vnh_SetRtpPayloadType does
    // too. The RTCP and T.38 calls leave it out, so theirs are only decoded, journaled and checked
    // for a valid channel.
    return configure("vnh_SetRtpConfig", cfg, voicesim::rtpConfigJson, true);
}

int vnh_SetRtcpConfig(const vnh_rtcp_config_t* cfg) {
    return configure("vnh_SetRtcpConfig", cfg, voicesim::rtcpConfigJson);
}

int vnh_SetRtpPayloadType(const vnh_payload_config_t* cfg) {
    return configure("vnh_SetRtpPayloadType", cfg, voicesim::payloadConfigJson, true);
}

int vnh_SetT38UdpConfig(const vnh_t38_udp_config_t* cfg) {
    return configure("vnh_SetT38UdpConfig", cfg, voicesim::t38UdpConfigJson);
}

int vnh_SetT38PayloadType(const vnh_t38_payload_config_t* cfg) {
    return configure("vnh_SetT38PayloadType", cfg, voicesim::t38PayloadConfigJson);
}

int vnh_SetRtpRfc2833(int chid, int sid, int digit, int duration_ms) {
    return journalInts(
        "vnh_SetRtpRfc2833",
        {{"chid", chid}, {"sid", sid}, {"digit", digit}, {"duration_ms", duration_ms}});
}

int vnh_GenCidAndFxsRing(int chid, int fsk, const char* number, const char* date, const char* name,
                         int cid_type, int reserved) {
    return voicesim::journaled("vnh_GenCidAndFxsRing", [&](JsonObject& entry, Runtime& runtime) {
        entry.num("chid", chid)
            .num("fsk", fsk)
            .str("number", number)
            .str("date", date)
            .str("name", name)
            .num("cid_type", cid_type)
            .num("reserved", reserved);
        if (!runtime.validChannel(chid)) return -1;
        // The start is stamped with the runtime's clock, and vnh_GetFskCidState later asks about
        // the same clock, so whether sending is still under way depends on the time of the poll.
        // vnh_StopCid ends it early.
        runtime.sim().startCallerId(chid, fsk != 0, runtime.now());
        return 0;
    });
}

int vnh_GetFskCidState(int chid, int* state) {
    return voicesim::polled("vnh_GetFskCidState", [&](JsonObject&, Runtime& runtime, bool& bad) {
        if (!state || !runtime.validChannel(chid)) {
            bad = true;
            return false;
        }
        *state = runtime.sim().callerIdSending(chid, runtime.now()) ? 1 : 0;
        // Callers may ask repeatedly until the state drops to 0, so these reads return false and
        // are not journaled.
        return false;
    });
}

int vnh_StopCid(int chid, int mode) {
    return voicesim::journaled("vnh_StopCid", [&](JsonObject& entry, Runtime& runtime) {
        entry.num("chid", chid).num("mode", mode);
        // The channel is checked before the simulator is told to stop, so an unknown one changes
        // no caller ID state.
        if (!runtime.validChannel(chid)) return -1;
        runtime.sim().stopCallerId(chid);
        return 0;
    });
}

int vnh_GenFskVmwi(int chid, const vnh_vmwi_t* record, int mode) {
    return voicesim::journaled("vnh_GenFskVmwi", [&](JsonObject& entry, Runtime& runtime) {
        // The channel and mode are entered ahead of the null check, so a call without a record
        // still shows which line it was for.
        entry.num("chid", chid).num("mode", mode);
        if (!record) {
            entry.null("record");
            return -1;
        }
        entry.raw("record", voicesim::vmwiJson(*record));
        return runtime.validChannel(chid) ? 0 : -1;
    });
}

int vnh_SipInfoPlayTone(int chid, int sid, int event, int duration_ms) {
    return journalInts(
        "vnh_SipInfoPlayTone",
        {{"chid", chid}, {"sid", sid}, {"event", event}, {"duration_ms", duration_ms}});
}

int vnh_GetRtpRtcpStatistics(int chid, int sid, int reset, vnh_rtp_statistics_t* out) {
    return voicesim::polled(
        "vnh_GetRtpRtcpStatistics", [&](JsonObject& entry, Runtime& runtime, bool& bad) {
            // All three arguments are checked before anything is measured, so a bad call cannot
            // reset a session's counters.
            if (!out || !runtime.validChannel(chid) || !voicesim::validSession(sid)) {
                bad = true;
                return false;
            }
            *out = runtime.media().enabled()
                       ? voicesim::measuredStatistics(runtime.media(), chid, sid, reset != 0)
                       : cannedStatistics(chid, sid);
            // The entry is filled on every good call but counts only when `reset` is nonzero. With
            // media enabled the reset is passed on to the measurement; the canned figures ignore
            // it and come out the same next time.
            entry.num("chid", chid).num("sid", sid).num("reset", reset);
            return reset != 0;  // only a reset changes the line
        });
}

int vnh_GetRtcpLogger(int chid, int sid, vnh_rtcp_logger_t* out) {
    return voicesim::polled("vnh_GetRtcpLogger", [&](JsonObject&, Runtime& runtime, bool& bad) {
        if (!out || !runtime.validChannel(chid) || !voicesim::validSession(sid)) {
            bad = true;
            return false;
        }
        *out = cannedRtcpLogger(chid, sid);
        // The logger is a plain read with no reset argument, so it is never journaled as a change.
        return false;
    });
}

int vnh_GetPortStatus(int port) {
    return voicesim::journaled(
        "vnh_GetPortStatus",
        [&](JsonObject& entry, Runtime& runtime) {
            entry.num("port", port);
            // Ports share the channel numbering: port n reads the status stored with line n, and a
            // number outside that range gives -1. The result is always journaled, since the status
            // is not among the arguments.
            if (!runtime.validChannel(port)) return -1;
            return static_cast<int>(runtime.sim().line(port).portStatus);
        },
        voicesim::ShowResult::Always);
}

int vnh_GetPortLinkStatus(int* status) {
    return voicesim::journaled("vnh_GetPortLinkStatus", [&](JsonObject& entry, Runtime& runtime) {
        // With no place for the answer the call fails before reading the link, and its entry
        // carries no status.
        if (!status) return -1;
        *status = static_cast<int>(runtime.sim().linkStatus());
        entry.num("status", *status);
        return 0;
    });
}

int vnh_SipRegister(int chid, int registered) {
    return journalInts("vnh_SipRegister", {{"chid", chid}, {"registered", registered}});
}

int vnh_Print(int level, const char* module, const char* text) {
    return voicesim::journaled("vnh_Print", [&](JsonObject& entry, Runtime&) {
        entry.num("level", level).str("module", module).str("text", text);
        // Only a null text makes the call fail; an empty text succeeds, and a null `module` does
        // not affect the result.
        return text ? 0 : -1;
    });
}

}  // extern "C"
