// Test support for exchanges with the layer through a raw UDP peer: answers built from a
// request the peer received, requests the peer sends into a call, and waits on the
// layer's state.
#pragma once

#include <strings.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "sipua/sua_call_api.h"
#include "sipua/sua_records.h"
#include "sipua/sua_response.h"
#include "sua_test_support.h"

namespace sua_exchange {

using namespace std::chrono_literals;

// An answer to a request text the peer received: its Via, From, To (with the peer's tag
// added when it has none), Call-ID and CSeq, then the extra header lines.
inline std::string answerTo(const std::string& received, const std::string& status,
                            const std::string& extra = "", const std::string& tag = "peer") {
    std::string answer = "SIP/2.0 " + status + "\n";
    for (const char* name : {"Via", "From", "To", "Call-ID", "CSeq"}) {
        std::string value = *sua_test::header(received, name);
        if (std::string(name) == "To" && value.find(";tag=") == std::string::npos)
            value += ";tag=" + tag;
        answer += std::string(name) + ": " + value + "\n";
    }
    return answer + extra + "Content-Length: 0\n\n";
}

// A request of the peer at `from` (its host:port) to the layer, outside or (with the
// layer's tag) inside a dialog.
inline std::string requestText(const std::string& method, const std::string& callId, int cseq,
                               const std::string& from, const std::string& extra = "",
                               const std::string& toTag = "") {
    return method + " sip:unit@127.0.0.2 SIP/2.0\nVia: SIP/2.0/UDP " + from + ";branch=z9hG4bK" +
           callId + std::to_string(cseq) + method + "\nFrom: <sip:peer@" + from +
           ">;tag=peer\nTo: <sip:unit@127.0.0.2>" + (toTag.empty() ? "" : ";tag=" + toTag) +
           "\nCall-ID: " + callId + "\nCSeq: " + std::to_string(cseq) + " " + method +
           "\nContact: <sip:peer@" + from + ">\nMax-Forwards: 70\n" + extra +
           "Content-Length: 0\n\n";
}

// The layer calls the peer (the INVITE made and started under the layer lock); the
// INVITE the peer received, or "" when none came.
inline std::string callPeer(const sua_test::Layer& layer, sua_test::Peer& peer) {
    {
        sua_test::Locked lock;
        sipc_message_record* invite = nullptr;
        const std::string to = "<sip:peer@" + peer.hostPort() + ">";
        if (sua_call_make_invite(&invite, to.c_str(), "<sip:unit@127.0.0.2>", "", "",
                                 layer.socket()) != 0 ||
            sua_call_start_invite(invite) <= 0)
            return {};
    }
    const auto invite = peer.receiveStarting("INVITE ");
    return invite ? *invite : std::string();
}

// Answers the incoming call of a dialog at once (sent without waiting for the phone
// core's pass); the builder's result, -6 for no such dialog.
inline int answerCall(int did, int status) {
    sua_test::Locked lock;
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_call_dialog_lookup(did, &call, &dialog) != 0) return -6;
    return sua_build_invite_answer(call, dialog, status, nullptr, 1);
}

// Waits in real time, waking the worker, until the condition holds: at most 60 s, a bound
// that only a worker that never gets there reaches, however loaded the machine.
inline bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        sua_wakeup();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The value of the first header line of that name in a message text (blanks around it
// removed), or "".
inline std::string headerOr(const std::string& text, const std::string& name) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            const std::size_t first = line.find_first_not_of(' ', name.size() + 1);
            if (first == std::string::npos) return {};
            return line.substr(first, line.find_last_not_of(' ') + 1 - first);
        }
        at = end + 1;
    }
    return {};
}

// A request of requestText() with another From tag (and a branch of its own); "peer"
// leaves it as it is.
inline std::string withFromTag(std::string request, const std::string& tag) {
    if (tag == "peer") return request;
    request.replace(request.find(">;tag=peer"), 10, ">;tag=" + tag);
    request.replace(request.find("branch=z9hG4bK"), 14, "branch=z9hG4bK" + tag);
    return request;
}

// The peer (with that From tag) calls the layer, which answers 200; the peer
// acknowledges. The layer's tag, or "" when a step failed; the call's id in *cid when
// asked.
inline std::string establishedCall(const sua_test::Layer& layer, sua_test::Peer& peer,
                                   const std::string& callId, const std::string& peerTag = "peer",
                                   int* cid = nullptr) {
    peer.send(withFromTag(requestText("INVITE", callId, 1, peer.hostPort()), peerTag),
              layer.port());
    sua_test::EventGuard invited{sua_test::waitEvent(SUA_CALL_INVITE)};
    if (invited.event == nullptr) return {};
    if (cid != nullptr) *cid = invited.event->cid;
    if (answerCall(invited.event->did, 200) != 0) return {};
    const auto ok = peer.receiveStarting("SIP/2.0 200");
    if (!ok) return {};
    const std::string to = headerOr(*ok, "To");
    const std::string tag = to.substr(to.find("tag=") + 4);
    peer.send(withFromTag(requestText("ACK", callId, 1, peer.hostPort(), "", tag), peerTag),
              layer.port());
    sua_test::EventGuard acked{sua_test::waitEvent(SUA_CALL_ACK)};
    return acked.event != nullptr ? tag : std::string();
}

// The peer sends a request; the answer to it (matched by CSeq), or none within the wait.
inline std::optional<std::string> answerOf(const sua_test::Layer& layer, sua_test::Peer& peer,
                                           const std::string& request,
                                           std::chrono::milliseconds wait) {
    peer.send(request, layer.port());
    const std::string cseq = headerOr(request, "CSeq");
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        const auto got = peer.receive(left);
        if (!got) return std::nullopt;
        if (got->rfind("SIP/2.0 ", 0) == 0 && headerOr(*got, "CSeq") == cseq) return got;
    }
}

}  // namespace sua_exchange
