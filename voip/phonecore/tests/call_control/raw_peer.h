// A raw UDP peer of the whole line for the call-control tests: it reads what the line
// sends, answers it, and sends requests into its calls, as text.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call_fixture.h"
#include "callmgr/line_state.h"
#include "phonecore/call_control.h"
#include "phonecore/calls.h"
#include "phonecore_testing/call_record.h"
#include "sipcore/name_addr.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace call_test {

using sua_exchange::answerTo;
using sua_exchange::headerOr;

// The raw peer's address: apart from the line's, so that no port the peer's socket takes
// can be one another test's line is about to listen on.
inline constexpr const char* kRawPeerAddress = "127.0.1.31";

class RawPeer {
  public:
    RawPeer() : peer_(kRawPeerAddress) {}
    // The line the peer talks to (made after the peer, whose port its settings may name).
    void attach(WholeLine& line) { line_ = &line; }

    std::string hostPort() const { return peer_.hostPort(); }
    int port() const { return peer_.port(); }
    std::string uri(const std::string& user = "peer") const {
        return "sip:" + user + "@" + hostPort();
    }

    // The next message whose first line starts with `start`, pumping the line meanwhile.
    std::optional<std::string> receive(
        const std::string& start, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::optional<std::string> got;
        line_->pumpUntil(
            [&] {
                got = peer_.receiveStarting(start, std::chrono::milliseconds(20));
                return got.has_value();
            },
            timeout);
        return got;
    }
    // Sends text (LF line ends become CR LF) to the line's listener.
    void send(const std::string& text) {
        peer_.send(text, line_->sipPort(), line_->address().c_str());
    }
    // Answers a received request with `status` and extra header lines (an SDP body when
    // `sdp` is not empty).
    void answer(const std::string& request, const std::string& status,
                const std::string& extra = "", const std::string& sdp = "") {
        std::string text = answerTo(request, status, extra);
        if (!sdp.empty()) {
            text = text.substr(0, text.find("Content-Length: 0"));
            text += "Content-Type: application/sdp\nContent-Length: " +
                    std::to_string(crlfLength(sdp)) + "\n\n" + sdp;
        }
        send(text);
    }

  private:
    static std::size_t crlfLength(const std::string& text) {
        std::size_t length = text.size();
        for (char c : text) length += c == '\n' ? 1 : 0;
        return length;
    }

    WholeLine* line_ = nullptr;
    sua_test::Peer peer_;
};

// The body of a message text.
inline std::string body(const std::string& message) {
    return message.substr(message.find("\r\n\r\n") + 4);
}

// An SDP answer of the peer at its address, for PCMU.
inline std::string peerSdp(const std::string& direction = "sendrecv") {
    return std::string("v=0\no=peer 1 1 IN IP4 ") + kRawPeerAddress + "\ns=-\nc=IN IP4 " +
           kRawPeerAddress +
           "\nt=0 0\n"
           "m=audio 40000 RTP/AVP 0\na=rtpmap:0 PCMU/8000\na=" +
           direction + "\n";
}

// A whole line off hook on session 0 and a raw peer it calls.
class LineWithPeer : public ::testing::Test {
  protected:
    explicit LineWithPeer(std::vector<std::string> settings = {})
        : peer_(std::make_unique<RawPeer>()) {
        line_ = callLine(std::move(settings));
        peer_->attach(*line_);
        SetSysState(0, SYS_STATE_DIAL);
        SetActiveSession(0, 0, 1);
    }
    ~LineWithPeer() override {
        if (line_) freeCalls(*line_);
    }
    TessivoCore* lc() { return &line_->line(0); }

    // A call of slot `ssid` answered by the peer with `extra` header lines; the INVITE.
    std::string answered(int ssid, const std::string& extra = "") {
        EXPECT_GT(tessivo_core_invite(lc(), ssid, peer_->uri().c_str()), 0);
        const auto invite = peer_->receive("INVITE ");
        if (!invite) return {};
        peer_->answer(*invite, "200 OK", "Contact: <" + peer_->uri() + ">\n" + extra, peerSdp());
        EXPECT_TRUE(peer_->receive("ACK "));
        EXPECT_TRUE(line_->pumpUntil([&] {
            return lc()->call[ssid] != nullptr && lc()->call[ssid]->state == LCStateConnected;
        }));
        return *invite;
    }
    // A call record in the slot that sent nothing yet.
    void callRecord(int ssid) {
        lc()->call[ssid] = phonecore::testing::outgoingCallRecord(lc(), "<sip:1001@127.0.0.1>",
                                                                  "<sip:2001@127.0.0.1>");
    }

    std::unique_ptr<WholeLine> line_;
    std::unique_ptr<RawPeer> peer_;
};

}  // namespace call_test
