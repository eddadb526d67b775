// What the incoming-call tests add to the whole-line fixture: lines that offer PCMU and
// PCMA with the account 1001 (2001 on line 1) registered, the dispatcher as the event
// handler, and a raw UDP caller that sends requests into the line and reads its answers
// while the line is pumped.
#pragma once

#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "callmgr/debug_mask.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/calls.h"
#include "phonecore/dispatcher.h"
#include "phonecore/proxy_config.h"
#include "phonecore_testing/whole_line.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace incoming_test {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using namespace std::chrono_literals;

// An address that is not the unit's (the unit listens on 127.0.0.1).
inline constexpr const char* kForeignAddress = "127.0.1.30";

// Each line offers PCMU, then PCMA; its main proxy block has the account 1001 (line 1:
// 2001) at a registrar that is never asked.
inline std::vector<std::string> lineSettings(int lines) {
    std::vector<std::string> settings;
    for (int chid = 0; chid < lines; ++chid) {
        const std::string line = "line" + std::to_string(chid) + ".";
        settings.push_back(line + "codec_order[0]=0");
        settings.push_back(line + "codec_order[1]=1");
        for (int index = 2; index < 23; ++index)
            settings.push_back(line + "codec_order[" + std::to_string(index) + "]=23");
        settings.push_back(line + "proxy0.enable=1");
        settings.push_back(line + "proxy0.host=127.0.1.99");
        settings.push_back(line + "proxy0.port=5060");
        settings.push_back(line + "rtp_port=" + std::to_string(7000 + 100 * chid));
        settings.push_back(line + "proxy0.user=" + std::to_string(1001 + 1000 * chid));
        settings.push_back(line + "proxy0.display_name=Line" + std::to_string(chid));
    }
    return settings;
}

// Frees the calls still in the lines' slots before the unit goes: the lines' release
// leaves the current calls alone (the call manager ends them first).
struct EndCalls {
    void operator()(WholeLine* line) const {
        for (int chid = 0; chid < MAX_VOIP_PORTS; ++chid) {
            for (tessivo_call*& call : line->line(chid).call) {
                tessivo_call_free(call);
                call = nullptr;
            }
        }
        delete line;
    }
};
using LinePtr = std::unique_ptr<WholeLine, EndCalls>;

// A whole unit whose events all go to the dispatcher, with each line's main account
// registered (as a registration would leave it).
inline LinePtr incomingLine(std::vector<std::string> settings = {}, int lines = 1,
                            std::map<std::string, std::string> environment = {}) {
    WholeLineOptions options;
    options.lines = lines;
    options.environment = std::move(environment);
    options.settings = lineSettings(lines);
    options.settings.insert(options.settings.end(), settings.begin(), settings.end());
    LinePtr line(new WholeLine(options));
    // Messages go to the log file, where tests read them.
    qlx_debug_mask = 7;
    line->setEventHandler(tessivo_core_process_event);
    for (int chid = 0; chid < lines; ++chid) {
        TessivoCore& lc = line->line(chid);
        if (lc.main_proxy != nullptr) lc.main_proxy->registered = 1;
        lc.default_proxy = lc.main_proxy;
    }
    return line;
}

using phonecore::testing::journalHas;

// An SDP offer or answer of the peer: PCMU at `port`, with the direction given.
inline std::string peerSdp(const std::string& address, int port = 40000,
                           const std::string& direction = "sendrecv") {
    return "v=0\no=peer 1 1 IN IP4 " + address + "\ns=-\nc=IN IP4 " + address +
           "\nt=0 0\nm=audio " + std::to_string(port) +
           " RTP/AVP 0 101\na=rtpmap:0 PCMU/8000\na=rtpmap:101 telephone-event/8000\na=" +
           direction + "\n";
}

// The body of a message text (after the empty line).
inline std::string bodyOf(const std::string& text) {
    const std::size_t at = text.find("\r\n\r\n");
    return at == std::string::npos ? "" : text.substr(at + 4);
}

// A raw UDP party of the line's calls: builds requests as text, sends them to the line's
// listener and reads what the line sends while pumping it.
class Caller {
  public:
    Caller(WholeLine& line, const char* address = kForeignAddress) : line_(line), peer_(address) {}

    std::string hostPort() const { return peer_.hostPort(); }
    const std::string& address() const { return peer_.address(); }

    // A request of the peer to `user` of the line. A To tag makes it a request inside the
    // dialog; `body` goes with `type`.
    std::string request(const std::string& method, const std::string& callId, int cseq,
                        const std::string& user, const std::string& extra = "",
                        const std::string& toTag = "", const std::string& body = "",
                        const std::string& type = "application/sdp",
                        const std::string& from = "") const {
        // No user: a direct IP call.
        const std::string target = "sip:" + (user.empty() ? "" : user + "@") + line_.address() +
                                   ":" + std::to_string(line_.sipPort());
        std::string text =
            method + " " + target + " SIP/2.0\nVia: SIP/2.0/UDP " + hostPort() + ";branch=z9hG4bK" +
            callId + "-" + std::to_string(cseq) + (method == "ACK" ? "ack" : "") +
            "\nFrom: " + (from.empty() ? "<sip:peer@" + hostPort() + ">" : from) +
            ";tag=caller\nTo: <" + target + ">" + (toTag.empty() ? "" : ";tag=" + toTag) +
            "\nCall-ID: " + callId + "\nCSeq: " + std::to_string(cseq) + " " + method +
            "\nContact: <sip:peer@" + hostPort() + ">\nMax-Forwards: 70\n" + extra;
        if (body.empty()) return text + "Content-Length: 0\n\n";
        return text + "Content-Type: " + type +
               "\nContent-Length: " + std::to_string(crlfLength(body)) + "\n\n" + body;
    }
    // A new INVITE with the peer's SDP offer (none when `sdp` is empty).
    std::string invite(const std::string& callId, const std::string& user,
                       const std::string& extra = "", const std::string& from = "",
                       bool sdp = true) const {
        return request("INVITE", callId, 1, user, extra, "", sdp ? peerSdp(address()) : "",
                       "application/sdp", from);
    }

    void send(const std::string& text) {
        peer_.send(text, line_.sipPort(), line_.address().c_str());
    }
    // The next message whose first line starts with `start`, pumping the line meanwhile.
    std::optional<std::string> receive(const std::string& start,
                                       std::chrono::milliseconds timeout = 5s) {
        std::optional<std::string> got;
        line_.pumpUntil(
            [&] {
                got = peer_.receiveStarting(start, std::chrono::milliseconds(10));
                return got.has_value();
            },
            timeout);
        return got;
    }
    // An answer of the peer to a request the line sent (with the peer's tag "caller" in
    // the To, so that the peer's own requests in that dialog match), with an SDP body
    // when `sdp` is not empty.
    void answer(const std::string& request, const std::string& status,
                const std::string& extra = "", const std::string& sdp = "") {
        std::string text = sua_exchange::answerTo(
            request, status, "Contact: <sip:peer@" + hostPort() + ">\n" + extra, "caller");
        if (!sdp.empty()) {
            text = text.substr(0, text.find("Content-Length: 0"));
            text += "Content-Type: application/sdp\nContent-Length: " +
                    std::to_string(crlfLength(sdp)) + "\n\n" + sdp;
        }
        send(text);
    }
    // The next datagram whose first line starts with `start`, without pumping the line.
    std::optional<std::string> receiveUnpumped(const std::string& start,
                                               std::chrono::milliseconds timeout) {
        return peer_.receiveStarting(start, timeout);
    }

  private:
    static std::size_t crlfLength(const std::string& text) {
        std::size_t length = text.size();
        for (char c : text) length += c == '\n' ? 1 : 0;
        return length;
    }

    WholeLine& line_;
    sua_test::Peer peer_;
};

// The line's tag in the To of a message text.
inline std::string toTag(const std::string& text);

// A call of `caller` to `user` that the line rings, answers and sees acknowledged; the
// line's tag (empty when a step failed).
inline std::string connectedCall(WholeLine& line, Caller& caller, const std::string& callId,
                                 const std::string& user = "1001", int chid = 0) {
    caller.send(caller.invite(callId, user));
    const std::optional<std::string> ringing = caller.receive("SIP/2.0 180");
    if (!ringing) return {};
    TessivoCore* lc = &line.line(chid);
    int ssid = -1;
    for (int s = 0; s < 2; ++s)
        if (lc->call[s] != nullptr && lc->ringing[s]) ssid = s;
    if (ssid < 0 || tessivo_core_accept_dialog(lc, ssid, 0) != 0) return {};
    const std::optional<std::string> ok = caller.receive("SIP/2.0 200");
    if (!ok) return {};
    const std::string tag = toTag(*ok);
    caller.send(caller.request("ACK", callId, 1, user, "", tag));
    if (!line.pumpUntil([&] { return lc->call[ssid] != nullptr && lc->call[ssid]->state == 2; }))
        return {};
    return tag;
}

// The line's tag in the To of a message text.
inline std::string toTag(const std::string& text) {
    const std::string to = sua_exchange::headerOr(text, "To");
    const std::size_t at = to.find(";tag=");
    return at == std::string::npos ? "" : to.substr(at + 5);
}

}  // namespace incoming_test
