// The simulated DSP's RTP sessions: one sending and counting thread per running session.
#include "rtp_media.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "virtual_clock.h"

namespace voicesim {
namespace {

// Sends and counts RTP for the simulated sessions. configure() only stores records in a slot;
// start() turns them into addresses, binds a UDP socket and hands it to an RtpSession, whose
// thread then sends, receives and counts until it is finished. The callers' side and that thread
// share the stop flag and the counters through atomics, plus a pipe that cuts the thread's wait
// short. RtpMedia has no lock of its own, so its callers must serialize their calls.
constexpr int64_t kFrameNs = 20 * 1000000;
// Ten frames: the longest backlog that is still sent late instead of dropped.
constexpr int64_t kCatchUpNs = 200 * 1000000;
constexpr std::size_t kFrameBytes = 160;  // 20 ms at 8000 samples/s, one byte each
constexpr std::size_t kHeaderBytes = 12;
constexpr uint8_t kMuLawSilence = 0xff;
constexpr uint8_t kALawSilence = 0xd5;
constexpr uint32_t kALawCodec = 1;  // codec number of G.711 A-law
constexpr int kALawPayloadType = 8;

struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
    bool unspecified = true;  // 0.0.0.0, :: or port 0: nothing is sent there
    std::string text;
};

// Builds the socket address and its printable form together, for example "[::1]:4000" for IPv6.
// The port arrives in host byte order and is swapped here. `length` records which of the two
// address types lies in the shared storage, since the socket calls need the exact size.
Endpoint endpoint(bool ipv6, uint32_t ipv4, const uint8_t (&ip6)[16], uint16_t port) {
    Endpoint e;
    char host[INET6_ADDRSTRLEN] = {};
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&e.address);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        std::memcpy(&a->sin6_addr, ip6, 16);
        e.length = sizeof *a;
        e.unspecified = IN6_IS_ADDR_UNSPECIFIED(&a->sin6_addr) || port == 0;
        inet_ntop(AF_INET6, ip6, host, sizeof host);
        e.text = std::string("[") + host + "]:" + std::to_string(port);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&e.address);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = ipv4;  // already in network byte order
        e.length = sizeof *a;
        e.unspecified = ipv4 == 0 || port == 0;
        inet_ntop(AF_INET, &ipv4, host, sizeof host);
        e.text = std::string(host) + ":" + std::to_string(port);
    }
    return e;
}

// A start value that differs between sessions and runs.
uint32_t scrambled(int64_t seed) {
    // The product wraps at 64 bits and its upper half is kept, so neighbouring seeds end far
    // apart: seed 1 gives 0x9e3779b9 and seed 2 gives 0x3c6ef372.
    uint64_t x = static_cast<uint64_t>(seed) * 0x9e3779b97f4a7c15ull;
    return static_cast<uint32_t>(x >> 32);
}

}  // namespace

// One running session: its socket, its thread and its counts.
class RtpSession {
  public:
    // Takes ownership of the bound socket `fd` and keeps its own copy of `remote`. The thread
    // starts last, once the fields it reads are set.
    RtpSession(int fd, const Endpoint& remote, int payloadType, uint8_t silence, int64_t seed)
        : fd_(fd), remote_(remote), payloadType_(payloadType), silence_(silence) {
        seq_ = static_cast<uint16_t>(scrambled(seed));
        timestamp_ = scrambled(seed + 1);
        ssrc_ = scrambled(seed + 2);
        // Without the pipe the session still works, but finish() then has to wait until the
        // thread's current ppoll times out.
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
        // The first frame is due now, however late the thread gets to run.
        next_ = vclock::realMonotonicNs();
        thread_ = std::thread([this] { run(); });
    }
    ~RtpSession() {
        // The thread must have ended before the descriptors are closed; otherwise it could go on
        // using a number that the system has already given to another file.
        finish();
        ::close(fd_);
        if (wake_[0] >= 0) ::close(wake_[0]);
        if (wake_[1] >= 0) ::close(wake_[1]);
    }
    RtpSession(const RtpSession&) = delete;
    RtpSession& operator=(const RtpSession&) = delete;

    // Ends sending and counting; when it returns, nothing more is sent.
    void finish() {
        // Makes a second call harmless: stop() finishes the session and the destructor does so
        // again.
        if (!thread_.joinable()) return;
        // Set before the byte is written, so that the woken thread finds the flag when it tests
        // its loop condition.
        stop_.store(true);
        if (wake_[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
        }
        thread_.join();
    }

    RtpCounts counts(bool reset) {
        RtpCounts c;
        c.txPackets = txPackets_.load();
        c.txBytes = txBytes_.load();
        c.rxPackets = rxPackets_.load();
        c.rxBytes = rxBytes_.load();
        if (reset) {
            // Subtracting what was read, instead of storing 0, keeps packets that the thread
            // counts in between. With 50 read and 2 more counted meanwhile, 52 - 50 leaves 2 for
            // the next call.
            txPackets_ -= c.txPackets;
            txBytes_ -= c.txBytes;
            rxPackets_ -= c.rxPackets;
            rxBytes_ -= c.rxBytes;
        }
        return c;
    }

  private:
    void send() {
        uint8_t packet[kHeaderBytes + kFrameBytes];
        packet[0] = 0x80;  // version 2
        // The top bit is the RTP marker, set on the first packet only; the low seven bits carry
        // the payload type. Type 8 gives 0x88 first and 0x08 afterwards.
        packet[1] = static_cast<uint8_t>((first_ ? 0x80 : 0) | (payloadType_ & 0x7f));
        packet[2] = static_cast<uint8_t>(seq_ >> 8);
        packet[3] = static_cast<uint8_t>(seq_);
        // Writes both 32-bit fields with the most significant byte first, as RTP requires.
        for (int i = 0; i < 4; ++i) {
            packet[4 + i] = static_cast<uint8_t>(timestamp_ >> (24 - 8 * i));
            packet[8 + i] = static_cast<uint8_t>(ssrc_ >> (24 - 8 * i));
        }
        std::memset(packet + kHeaderBytes, silence_, kFrameBytes);
        const ssize_t n =
            ::sendto(fd_, packet, sizeof packet, MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&remote_.address), remote_.length);
        // Counts only a datagram the socket took whole, and adds its 160 payload bytes, not the
        // 172 sent.
        if (n == static_cast<ssize_t>(sizeof packet)) {
            txPackets_.fetch_add(1);
            txBytes_.fetch_add(kFrameBytes);
        }
        // The sequence number and timestamp move on even when sending failed, so a receiver sees a
        // lost packet and not a shift in time. One frame is 160 samples, hence 160 timestamp
        // units.
        first_ = false;
        ++seq_;
        timestamp_ += kFrameBytes;
    }

    // Empties the socket's queue without blocking and returns at the first error, normally the one
    // that says nothing is waiting.
    void receive() {
        uint8_t buffer[2048];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) return;
            rxPackets_.fetch_add(1);
            // A datagram of 12 bytes or fewer, even an empty one, counts as a packet without
            // payload. One of 172 bytes adds 160.
            if (n > static_cast<ssize_t>(kHeaderBytes)) {
                rxBytes_.fetch_add(static_cast<uint32_t>(n - static_cast<ssize_t>(kHeaderBytes)));
            }
        }
    }

    // Thread body: sends at most one frame per pass, then waits for the next due time, an incoming
    // datagram or the wake byte.
    void run() {
        int64_t next = next_;
        while (!stop_.load()) {
            int64_t now = vclock::realMonotonicNs();
            if (!remote_.unspecified && now >= next) {
                send();
                // Counts from the due time and not from now, so small delays do not add up. A
                // frame due at 0 ms but sent at 100 sets the next to 20, and the overdue ones
                // follow without waiting. Sent at 300, the next would be 280 ms late, so it moves
                // to 320.
                next += kFrameNs;
                // Frames late by a short stall of this thread go out at once, so the rate
                // holds; after a long one sending goes on from now instead of in a burst.
                if (now - next > kCatchUpNs) next = now + kFrameNs;
            }
            // Read again because sending took time; with the older value the wait would end too
            // late.
            now = vclock::realMonotonicNs();
            // An overdue frame gives a wait of 0, so ppoll only looks at the descriptors. Without
            // a usable remote address there is no due time, and the thread just wakes every 100
            // ms.
            const int64_t waitNs =
                remote_.unspecified ? 100 * 1000000 : (next > now ? next - now : 0);
            const timespec timeout{static_cast<time_t>(waitNs / 1000000000),
                                   static_cast<long>(waitNs % 1000000000)};
            pollfd ready[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            // The wake pipe needs no handling of its own: its byte ends the wait and the loop
            // condition does the rest.
            if (ppoll(ready, wake_[0] >= 0 ? 2 : 1, &timeout, nullptr) > 0 &&
                (ready[0].revents & POLLIN)) {
                receive();
            }
        }
    }

    int fd_;
    Endpoint remote_;
    int payloadType_;
    uint8_t silence_;
    uint16_t seq_ = 0;
    uint32_t timestamp_ = 0;
    uint32_t ssrc_ = 0;
    bool first_ = true;
    int64_t next_ = 0;  // when the first frame is due
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> txPackets_{0}, txBytes_{0}, rxPackets_{0}, rxBytes_{0};
    std::thread thread_;
};

// Defined here, where RtpSession is complete; the header only declares it, and the unique_ptr in
// each slot needs the full type to delete it.
RtpMedia::RtpMedia() = default;
RtpMedia::~RtpMedia() = default;

RtpMedia::Slot* RtpMedia::slot(int chid, int sid) {
    if (chid < 0 || chid >= kMaxChannels || sid < 0 || sid >= kSessions) return nullptr;
    return &slots_[chid][sid];
}

// Only stores the record: a running session keeps its addresses until the next start. Numbers
// outside the slot table are ignored.
void RtpMedia::configure(const vnh_rtp_config_t& cfg) {
    if (Slot* s = slot(static_cast<int>(cfg.chid), static_cast<int>(cfg.sid))) {
        s->rtp = cfg;
        s->haveRtp = true;
    }
}

void RtpMedia::configure(const vnh_payload_config_t& cfg) {
    if (Slot* s = slot(static_cast<int>(cfg.chid), static_cast<int>(cfg.sid))) {
        s->payload = cfg;
        s->havePayload = true;
    }
}

// Restarts from the stored records. Each failure returns with `error` set and no session in the
// slot.
RtpMedia::Started RtpMedia::start(int chid, int sid) {
    Started started;
    Slot* s = slot(chid, sid);
    if (!s) {
        started.error = "no such session";
        return started;
    }
    // The old session must go first, as its socket still holds the local port that the new one may
    // need to bind.
    s->session.reset();
    s->kept = RtpCounts{};
    if (!s->haveRtp) {
        started.error = "no RTP configuration for the session";
        return started;
    }
    const vnh_rtp_config_t& rtp = s->rtp;
    const bool ipv6 = rtp.ipv6 == 1;
    const Endpoint local = endpoint(ipv6, rtp.extIp, rtp.extIp6, rtp.extPort);
    const Endpoint remote = endpoint(ipv6, rtp.remIp, rtp.remIp6, rtp.remPort);
    started.local = local.text;
    started.remote = remote.text;
    // Without a payload record the type is 0, G.711 mu-law.
    started.payloadType = s->havePayload ? static_cast<int>(s->payload.remote_pt & 0x7f) : 0;
    // Either sign selects A-law silence, so codec number 1 sent under payload type 96 still gets
    // the A-law byte.
    const bool aLaw = (s->havePayload && s->payload.codec_key == kALawCodec) ||
                      started.payloadType == kALawPayloadType;

    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        started.error = std::string("socket: ") + std::strerror(errno);
        return started;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local.address), local.length) != 0) {
        // The text is built before the socket is closed, since close may change errno.
        started.error = "bind " + local.text + ": " + std::strerror(errno);
        ::close(fd);
        return started;
    }
    // From here the session owns the socket. Channel and session numbers shift the clock-based
    // seed for the RTP start values.
    s->session = std::make_unique<RtpSession>(fd, remote, started.payloadType,
                                              aLaw ? kALawSilence : kMuLawSilence,
                                              vclock::realMonotonicNs() + 16 * chid + sid);
    return started;
}

RtpCounts RtpMedia::stop(int chid, int sid) {
    Slot* s = slot(chid, sid);
    // Stopping an idle session returns the counts of its last run again, or zeros when there are
    // none.
    if (!s || !s->session) return s ? s->kept : RtpCounts{};
    s->session->finish();  // the counts are final only once the thread has ended
    s->kept = s->session->counts(false);
    s->session.reset();
    return s->kept;
}

// Repeats the range test of slot(), which cannot be called from a const method.
bool RtpMedia::running(int chid, int sid) const {
    return chid >= 0 && chid < kMaxChannels && sid >= 0 && sid < kSessions &&
           slots_[chid][sid].session != nullptr;
}

// Reads the live counters while the session runs and the kept ones after it stopped; `reset`
// clears whichever was read.
RtpCounts RtpMedia::counts(int chid, int sid, bool reset) {
    Slot* s = slot(chid, sid);
    if (!s) return {};
    if (s->session) return s->session->counts(reset);
    const RtpCounts c = s->kept;
    if (reset) s->kept = RtpCounts{};
    return c;
}

void RtpMedia::clear() {
    for (auto& channel : slots_) {
        // Overwriting a slot destroys its session, which joins the thread. The enabled flag is
        // left as it is.
        for (Slot& s : channel) s = Slot{};
    }
}

}  // namespace voicesim
