// The per-line call and media statistics of a TR-069 line status block: call counters
// from the call-log list, RTP totals accumulated over calls, and the RTCP quality of the
// current call.
#include <cstring>

#include "callmgr/line_state_share.h"
#include "onu/big_endian.h"
#include "phonecore/calls.h"
#include "phonecore/codec_table.h"
#include "phonecore/media.h"
#include "phonecore/phone_globals.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace {

// Offsets in the 152-byte block.
enum BlockOffset {
    // Each number is a 4-byte big-endian word written by put. The codec name is the exception, a
    // 12-byte text field.
    kInCallsRecv = 28,
    kInCallsAns = 32,
    kInCallsConnect = 36,
    kInCallsFailed = 40,
    kOutCallsAttempt = 44,
    kOutCallsAnswer = 48,
    kOutCallsConnect = 52,
    kOutCallsFailed = 56,
    kResetFlag = 64,
    kTotalDuration = 68,
    kRxLossCurrent = 100,
    kTxDelayCurrent = 104,
    kRxJitterCurrent = 108,
    kTxJitterCurrent = 112,
    // Carries the same value as kTxDelayCurrent; putQuality fills both.
    kTxDelayCurrentAgain = 116,
    kRxJitterAverage = 120,
    kTxJitterAverage = 124,
    kTxDelayAverage = 128,
    kCodecName = 132,
    kUnderruns = 144,
    kOverruns = 148,
};
// The name fills bytes 132 to 143 and so ends right before kUnderruns at 144.
constexpr int kCodecNameSize = 12;

// The five RTP totals: their block offsets and the statistics word each accumulates.
struct RtpTotal {
    // The same offset serves the block being filled and the saved copy of it.
    int offset;
    uint32_t vnh_rtp_statistics_t::*counter;
};
// The five words take up bytes 8 to 27, directly below kInCallsRecv at 28.
constexpr RtpTotal kRtpTotals[] = {
    {8, &vnh_rtp_statistics_t::tx_packets},    {12, &vnh_rtp_statistics_t::rx_packets},
    {16, &vnh_rtp_statistics_t::tx_bytes},     {20, &vnh_rtp_statistics_t::rx_bytes},
    {24, &vnh_rtp_statistics_t::lost_packets},
};
// Per line: the library's counters at the last read and the call they belonged to. The
// counters are cumulative over a DSP session: a read adds only what they grew by since
// the last one. Counters of another call (a new session), or counters that went down (a
// reset), count whole.
struct LastRead {
    // False until the first read of the line, which therefore counts its counters whole.
    bool valid = false;
    int cid = -1;
    vnh_rtp_statistics_t counters{};
};
// Indexed by chid, which tessivo_call_log_statistics checks against MAX_VOIP_PORTS before it gets
// here.
LastRead g_last[MAX_VOIP_PORTS];

template <typename T>
T grown(T now, T last, bool sameSession) {
    // With 100 at the last read, 130 now adds 30 in the same session but 130 in a new one; 20 now
    // means a reset and adds 20. The cast returns the difference to T after integer promotion.
    return sameSession && now >= last ? static_cast<T>(now - last) : now;
}

vnh_rtp_statistics_t growthSinceLastRead(const TessivoCore* lc, const vnh_rtp_statistics_t& now) {
    LastRead& last = g_last[lc->chid];
    // Between calls the counters stay those of the last session.
    const int cid = lc->call[0] != nullptr ? lc->call[0]->cid : last.cid;
    // The id is compared as well as the flag, so a new call that has already passed the old call's
    // counts is not mistaken for its continuation.
    const bool same = last.valid && cid == last.cid;
    // Starting from a full copy leaves fields not listed below, such as max_jitter and max_delay,
    // at the values just read.
    vnh_rtp_statistics_t added = now;
    // This refers into the stored record itself, so the record may be overwritten only after the
    // last difference is taken.
    const vnh_rtp_statistics_t& was = last.counters;
    added.tx_packets = grown(now.tx_packets, was.tx_packets, same);
    added.tx_bytes = grown(now.tx_bytes, was.tx_bytes, same);
    added.rx_packets = grown(now.rx_packets, was.rx_packets, same);
    added.rx_bytes = grown(now.rx_bytes, was.rx_bytes, same);
    added.lost_packets = grown(now.lost_packets, was.lost_packets, same);
    added.discarded_packets = grown(now.discarded_packets, was.discarded_packets, same);
    added.jb_overruns = grown(now.jb_overruns, was.jb_overruns, same);
    added.jb_underruns = grown(now.jb_underruns, was.jb_underruns, same);
    // Each read moves the base forward and so uses up the growth: a second call straight
    // afterwards would find next to nothing new.
    last = LastRead{true, cid, now};
    return added;
}

// The most significant byte comes first: 258 is stored as 00 00 01 02.
void put(uint8_t* block, int offset, uint32_t value) {
    onu::storeBigEndian(block + offset, value, 4);
}

// inConnect is raised only together with inRecv, and outConnect with outAttempt, so the
// subtractions that give the failed calls cannot wrap below zero.
struct Counts {
    uint32_t inRecv = 0, inConnect = 0, outAttempt = 0, outConnect = 0, duration = 0;
};

// The counts are taken afresh from the list on each call. They cover the entries still in it:
// calls dropped by the line's log limit no longer count.
Counts countCalls(TessivoCore* lc) {
    Counts counts;
    for (int pos = 0; sipc_list_past_end(&lc->call_logs, pos) == 0; ++pos) {
        const auto* entry =
            static_cast<const tessivo_call_log*>(sipc_list_element_at(&lc->call_logs, pos));
        const bool completed = entry->status == CALL_LOG_COMPLETED;
        if (entry->direction == CALL_INCOMING) {
            ++counts.inRecv;
            if (completed) ++counts.inConnect;
        } else if (entry->direction == CALL_OUTGOING) {
            ++counts.outAttempt;
            if (completed) ++counts.outConnect;
        } else {
            // An entry of neither direction is skipped before its duration is added.
            continue;
        }
        // Calls in both directions share one total; a call refused as busy was logged with
        // duration 0 and adds nothing.
        counts.duration += static_cast<uint32_t>(entry->duration);
    }
    return counts;
}

void putCounts(uint8_t* block, const Counts& c) {
    // Failed means not completed: 5 calls received with 3 completed give 2 failed.
    const uint32_t inFailed = c.inRecv - c.inConnect;
    const uint32_t outFailed = c.outAttempt - c.outConnect;
    // The table keeps log text, offset and value together. Answered and connected calls both carry
    // the number of completed ones, since the log entries make no finer distinction here.
    const struct {
        const char* log;
        int offset;
        uint32_t value;
    } rows[] = {
        {"inCallsRecv=%d\n", kInCallsRecv, c.inRecv},
        {"inCallsAns=%d\n", kInCallsAns, c.inConnect},
        {"inCallsConnect=%d\n", kInCallsConnect, c.inConnect},
        {"inCallsFailed=%d\n", kInCallsFailed, inFailed},
        {"outCallsAttempt=%d\n", kOutCallsAttempt, c.outAttempt},
        {"outCallsAnswer=%d\n", kOutCallsAnswer, c.outConnect},
        {"outCallsConnect=%d\n", kOutCallsConnect, c.outConnect},
        {"outCallsFailed=%d\n", kOutCallsFailed, outFailed},
        {"totalduration=%d\n", kTotalDuration, c.duration},
    };
    for (const auto& row : rows) {
        QLX_SIP_LOG(QLX_LOG_INFO, row.log, static_cast<int>(row.value));
        put(block, row.offset, row.value);
    }
    put(block, kResetFlag, 0);
}

void putCodecName(TessivoCore* lc, uint8_t* block) {
    const tessivo_call* call = lc->call[0];
    // Without a call in slot 0, or without its SDP context, the name bytes in the block keep what
    // the caller had there. The same holds when the RTP settings cannot be read.
    if (call == nullptr || call->sdpctx == nullptr) return;
    vnh_rtp_config_t rtp{};
    vnh_rtcp_config_t rtcp{};
    vnh_t38_udp_config_t t38{};
    vnh_payload_config_t payload{};
    vnh_t38_payload_config_t t38Payload{};
    if (GetRtpCfgFromSession(&rtp, &rtcp, &t38, &payload, &t38Payload, lc, 0) != 0) return;
    char name[kCodecNameSize] = {};
    // The lookup is given no buffer size, so a codec name must fit into 12 bytes with its
    // terminator.
    codec_name_by_pt(static_cast<int>(payload.local_pt), name);
    // The whole zero-filled buffer is copied, which pads a short name and wipes the rest of an
    // earlier, longer one.
    std::memcpy(block + kCodecName, name, kCodecNameSize);
}

// The four-element arrays are ordered maximum, minimum, average, current; putQuality relies on the
// same order.
void logLogger(const vnh_rtcp_logger_t& g, const vnh_rtp_statistics_t& s) {
    QLX_SIP_LOG(QLX_LOG_INFO, "chid = %d, sid = %d\n", static_cast<int>(g.chid),
                static_cast<int>(g.sid));
    QLX_SIP_LOG(QLX_LOG_INFO, "TX:\n");
    QLX_SIP_LOG(QLX_LOG_INFO, "\tpacket count: %u\n", g.tx_packets);
    QLX_SIP_LOG(QLX_LOG_INFO, "\tloss rate: max=%u, min=%u, avg=%u, cur=%u (1/256)\n", g.tx_loss[0],
                g.tx_loss[1], g.tx_loss[2], g.tx_loss[3]);
    QLX_SIP_LOG(QLX_LOG_INFO, "\tjitter: max=%u, min=%u, avg=%u, cur=%u (timestamp)\n",
                g.tx_jitter[0], g.tx_jitter[1], g.tx_jitter[2], g.tx_jitter[3]);
    QLX_SIP_LOG(QLX_LOG_INFO, "\tround trip delay: max=%u, min=%u, avg=%u, cur=%u (ms)\n",
                g.tx_rtd[0], g.tx_rtd[1], g.tx_rtd[2], g.tx_rtd[3]);
    QLX_SIP_LOG(QLX_LOG_INFO, "\tMOS-LQ: max=%u, min=%u, avg=%u, cur=%u\n", g.tx_mos[0],
                g.tx_mos[1], g.tx_mos[2], g.tx_mos[3]);
    QLX_SIP_LOG(QLX_LOG_INFO, "\tMOS-LQ*10: max=%u, min=%u, avg=%u, cur=%u\n", g.tx_mos_x10[0],
                g.tx_mos_x10[1], g.tx_mos_x10[2], g.tx_mos_x10[3]);
    QLX_SIP_LOG(QLX_LOG_INFO, "RX:\n");
    QLX_SIP_LOG(QLX_LOG_INFO, "\tpacket count: %u\n", g.rx_packets);
    QLX_SIP_LOG(QLX_LOG_INFO, "\tloss rate: max=%u, min=%u, avg=%u, cur=%u (1/256)\n", g.rx_loss[0],
                g.rx_loss[1], g.rx_loss[2], g.rx_loss[3]);
    QLX_SIP_LOG(QLX_LOG_INFO, "\tjitter: max=%u, min=%u, avg=%u, cur=%u (timestamp)\n",
                g.rx_jitter[0], g.rx_jitter[1], g.rx_jitter[2], g.rx_jitter[3]);
    QLX_SIP_LOG(QLX_LOG_INFO, "\tround trip delay: max=%u, min=%u, avg=%u, cur=%u (ms)\n",
                g.rx_rtd[0], g.rx_rtd[1], g.rx_rtd[2], g.rx_rtd[3]);
    QLX_SIP_LOG(QLX_LOG_INFO, "\tMOS-LQ: max=%u, min=%u, avg=%u, avg*10=%u, cur=%u\n", g.rx_mos[0],
                g.rx_mos[1], g.rx_mos[2], g.rx_mos_avg_x10, g.rx_mos[3]);
    QLX_SIP_LOG(QLX_LOG_INFO,
                "jitter buffer has overrun for this line=%d  nUnderRuns for this line =%d\n",
                s.jb_overruns, s.jb_underruns);
}

void putQuality(uint8_t* block, const vnh_rtcp_logger_t& g, const vnh_rtp_statistics_t& s) {
    // Index 3 is the current value and index 2 the average. Loss is in 1/256, so 64 means 25
    // percent.
    put(block, kRxLossCurrent, g.rx_loss[3]);
    put(block, kTxDelayCurrent, g.tx_rtd[3]);
    put(block, kRxJitterCurrent, g.rx_jitter[3]);
    put(block, kTxJitterCurrent, g.tx_jitter[3]);
    put(block, kTxDelayCurrentAgain, g.tx_rtd[3]);
    put(block, kRxJitterAverage, g.rx_jitter[2]);
    put(block, kTxJitterAverage, g.tx_jitter[2]);
    put(block, kTxDelayAverage, g.tx_rtd[2]);
    // These two words take the counters as read, while the shared line state gets their growth
    // since the last read.
    put(block, kUnderruns, s.jb_underruns);
    put(block, kOverruns, s.jb_overruns);
}

}  // namespace

void tessivo_call_log_statistics(TessivoCore* lc, uint8_t* block) {
    // chid indexes both g_last and the saved status blocks, so a line out of range is turned away
    // before anything is written.
    if (lc == nullptr || block == nullptr || lc->chid < 0 || lc->chid >= MAX_VOIP_PORTS) return;
    const int chid = lc->chid;
    const Counts counts = countCalls(lc);
    putCounts(block, counts);
    putCodecName(lc, block);

    // Both records start zeroed, so a field that the reads below leave alone is reported as 0.
    vnh_rtcp_logger_t logger{};
    vnh_rtp_statistics_t stats{};
    vnh_GetRtcpLogger(chid, 0, &logger);
    vnh_GetRtpRtcpStatistics(chid, 0, 0, &stats);
    // Called once per report, because the call itself moves the base for the next one.
    const vnh_rtp_statistics_t added = growthSinceLastRead(lc, stats);
    uint8_t* saved = cwmpSavedEvtMsg.bytes + CWMP_LINE_STATUS_OFFSET + CWMP_LINE_STATUS_SIZE * chid;
    for (const RtpTotal& total : kRtpTotals) {
        // The running total lives in the saved block: 1000 there and a growth of 30 give 1030,
        // written to both places so that the next report continues from it.
        const uint32_t sum = onu::loadBigEndian(saved + total.offset, 4) + added.*total.counter;
        put(block, total.offset, sum);
        put(saved, total.offset, sum);
    }

    const uint32_t outFailed = counts.outAttempt - counts.outConnect;
    voip_line_state_share_id_set(chid, VOIP_LS_FAILED_OUTGOING_CALLS, &outFailed);
    voip_line_state_share_id_set(chid, 14, &added.discarded_packets);
    voip_line_state_share_id_set(chid, 15, &added.lost_packets);
    // Maxima are passed on as read, since a difference between two maxima would mean nothing.
    voip_line_state_share_id_set(chid, 16, &stats.max_jitter);
    voip_line_state_share_id_set(chid, 17, &stats.max_delay);
    voip_line_state_share_id_set(chid, VOIP_LS_JITTER_OVERRUNS, &added.jb_overruns);
    voip_line_state_share_id_set(chid, VOIP_LS_JITTER_UNDERRUNS, &added.jb_underruns);
    logLogger(logger, stats);
    putQuality(block, logger, stats);
}
