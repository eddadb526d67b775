// Media on the wire for the simulated DSP (VOICE_RTP=1): while a session's RTP state is 3,
// a thread of its own sends one 20 ms G.711 silence frame (160 bytes) every 20 ms from the
// session's extIp:extPort to remIp:remPort, with the payload type of the session's payload
// record, and counts the datagrams that arrive on extPort. Stopping ends the thread before
// it returns, so nothing is sent afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "script_line.h"
#include "voiceapi.h"

namespace voicesim {

struct RtpCounts {
    uint32_t txPackets = 0;
    uint32_t txBytes = 0;  // payload octets
    uint32_t rxPackets = 0;
    uint32_t rxBytes = 0;  // payload octets (datagram less the 12-byte RTP header)
};

class RtpSession;

class RtpMedia {
  public:
    RtpMedia();
    ~RtpMedia();

    // VOICE_RTP: whether state changes put media on the wire.
    bool enabled() const { return enabled_; }
    void enable(bool on) { enabled_ = on; }

    // The last records given for a session, used by the next start.
    void configure(const vnh_rtp_config_t& cfg);
    void configure(const vnh_payload_config_t& cfg);

    struct Started {
        std::string error;  // empty when the session runs
        std::string local, remote;
        int payloadType = 0;
    };
    // Starts (or restarts) sending and counting for the session; its counts start at 0.
    Started start(int chid, int sid);
    // Stops the session when it runs; its counts stay readable.
    RtpCounts stop(int chid, int sid);
    bool running(int chid, int sid) const;
    // The session's counts; `reset` sets them to 0 after reading.
    RtpCounts counts(int chid, int sid, bool reset);

    // Stops everything and forgets the records.
    void clear();

  private:
    struct Slot {
        bool haveRtp = false;
        vnh_rtp_config_t rtp{};
        bool havePayload = false;
        vnh_payload_config_t payload{};
        std::unique_ptr<RtpSession> session;
        RtpCounts kept;  // counts of the last stopped session
    };
    Slot* slot(int chid, int sid);

    bool enabled_ = false;
    Slot slots_[kMaxChannels][kSessions];
};

}  // namespace voicesim
