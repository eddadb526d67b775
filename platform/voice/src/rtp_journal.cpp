// RTP state changes journaled, and the measured statistics.
#include "rtp_journal.h"

namespace voicesim {
namespace {

// Turns what RtpMedia does into journal text and library records. A state change starts or stops
// the session and nests the outcome as "rtp" in the caller's entry, while the statistics call
// copies the current counters into a fresh record. Nothing is stored here between calls.
void countsJson(JsonObject& json, const RtpCounts& c) {
    json.num("tx_packets", c.txPackets)
        .num("tx_bytes", c.txBytes)
        .num("rx_packets", c.rxPackets)
        .num("rx_bytes", c.rxBytes);
}

}  // namespace

int changeRtpState(JsonObject& entry, RtpMedia& media, int chid, int sid, int state) {
    if (!media.enabled()) return 0;
    JsonObject rtp;
    if (state == 3) {
        const RtpMedia::Started started = media.start(chid, sid);
        if (!started.error.empty()) {
            // The caller gets only -1; the reason is kept in the journal entry.
            entry.raw("rtp", rtp.str("error", started.error.c_str()).done());
            return -1;
        }
        rtp.str("local", started.local.c_str())
            .str("remote", started.remote.c_str())
            .num("pt", started.payloadType);
        entry.raw("rtp", rtp.done());
    } else if (state == 0 && media.running(chid, sid)) {
        // stop() joins the session's thread before it reads, so these counts are final.
        countsJson(rtp, media.stop(chid, sid));
        entry.raw("rtp", rtp.done());
    }
    return 0;
}

vnh_rtp_statistics_t measuredStatistics(RtpMedia& media, int chid, int sid, bool reset) {
    const RtpCounts c = media.counts(chid, sid, reset);
    // Zeroed first, so fields that are not filled below, such as max_jitter, read 0.
    vnh_rtp_statistics_t s{};
    s.chid = static_cast<uint32_t>(chid);
    s.tx_packets = c.txPackets;
    s.tx_bytes = c.txBytes;
    s.rx_packets = c.rxPackets;
    s.rx_bytes = c.rxBytes;
    return s;
}

}  // namespace voicesim
