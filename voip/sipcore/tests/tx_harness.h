// Test support for the transaction layer: a virtual clock, traces dropped, the counters
// the machines raise, SIP messages built from a few fields, and a context whose handlers
// record every send, callback, kill and transport error with its virtual time.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "discard_all.h"
#include "sipcore/alloc.h"
#include "sipcore/clock.h"
#include "sipcore/context.h"
#include "sipcore/event.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipcore/serializer.h"
#include "sipcore/single_headers.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"

namespace sipc_test {

// The layer clock, moved by hand. Starts at 1000 s.
class VirtualClock {
  public:
    VirtualClock() {
        now_ = {1000, 0};
        sipc_clock_set(read);
    }
    ~VirtualClock() { sipc_clock_set(nullptr); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    static void advanceUs(int64_t us) {
        int64_t total = static_cast<int64_t>(now_.sec) * 1000000 + now_.usec + us;
        now_.sec = static_cast<int32_t>(total / 1000000);
        now_.usec = static_cast<int32_t>(total % 1000000);
    }
    static void advanceMs(int64_t ms) { advanceUs(ms * 1000); }
    // Milliseconds since the clock started (rounded down).
    static long elapsedMs() {
        return static_cast<long>((static_cast<int64_t>(now_.sec - 1000) * 1000000 + now_.usec) /
                                 1000);
    }

  private:
    static void read(sipc_timeval* now) { *now = now_; }
    static inline sipc_timeval now_{1000, 0};
};

// A trace handler that drops every trace.
inline constexpr sipc_trace_handler kDroppedTraces{nullptr, nullptr};

// Traces dropped for the scope; the handler installed before is put back afterwards.
class QuietTraces {
  public:
    QuietTraces() : saved_(sipc_trace_set_handler(&kDroppedTraces)) {}
    ~QuietTraces() { sipc_trace_set_handler(saved_); }
    QuietTraces(const QuietTraces&) = delete;
    QuietTraces& operator=(const QuietTraces&) = delete;

  private:
    const sipc_trace_handler* saved_;
};

// For a test that reads traces inside QuietTraces: the core's own default, standard
// output, and back to dropping them.
inline void tracesToStdout() {
    sipc_trace_set_handler(nullptr);
}
inline void tracesDropped() {
    sipc_trace_set_handler(&kDroppedTraces);
}

// The counters the machines raise (numbered as the items of the line-state share), from
// zero while it lives: every TxHarness installs the counter handler that feeds them.
class LineState {
  public:
    LineState() {
        for (std::atomic<uint32_t>& count : counts_) count = 0;
    }
    LineState(const LineState&) = delete;
    LineState& operator=(const LineState&) = delete;

    // Counter `code`.
    uint32_t counter(unsigned code) const {
        return code < kCodes ? counts_[code].load() : 0xffffffff;
    }
    // The transaction counters (20 to 37) that are not 0.
    std::map<unsigned, uint32_t> counters() const {
        std::map<unsigned, uint32_t> out;
        for (unsigned code = 20; code <= 37; ++code)
            if (uint32_t value = counter(code); value != 0) out[code] = value;
        return out;
    }

    // The counter handler.
    static void count(sipc_counter counter) {
        if (counter < kCodes) ++counts_[counter];
    }

  private:
    static constexpr unsigned kCodes = 64;
    static inline std::atomic<uint32_t> counts_[kCodes]{};
};

// A SIP message from a few fields. `start` is the request or status line.
struct MessageText {
    std::string start = "INVITE sip:bob@192.0.2.4 SIP/2.0";
    std::string via = "SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bKabc1";
    std::string from = "<sip:alice@192.0.2.1>;tag=a1";
    std::string to = "<sip:bob@192.0.2.4>";
    std::string call_id = "c1@192.0.2.1";
    std::string cseq = "1 INVITE";
    std::vector<std::string> headers;  // further "Name: value" lines

    std::string text() const {
        std::string out = start + "\r\nVia: " + via + "\r\nFrom: " + from + "\r\nTo: " + to +
                          "\r\nCall-ID: " + call_id + "\r\nCSeq: " + cseq + "\r\n";
        for (const std::string& h : headers) out += h + "\r\n";
        return out + "Content-Length: 0\r\n\r\n";
    }
    // The response with that status to this request; `to_tag` is added to To when given.
    MessageText response(int status, const std::string& to_tag = "") const {
        MessageText r = *this;
        r.start = "SIP/2.0 " + std::to_string(status) + " Status";
        if (!to_tag.empty()) r.to += ";tag=" + to_tag;
        r.headers.clear();
        return r;
    }
    // The same request over another transport.
    MessageText over(const std::string& transport) const {
        MessageText r = *this;
        r.via.replace(r.via.find("UDP"), 3, transport);
        return r;
    }
};

inline MessageText requestText(const std::string& method,
                               const std::string& branch = "z9hG4bKabc1") {
    MessageText m;
    m.start = method + " sip:bob@192.0.2.4 SIP/2.0";
    m.via = "SIP/2.0/UDP 192.0.2.1:5060;branch=" + branch;
    m.cseq = "1 " + method;
    return m;
}

// A new parsed message (the caller owns it); fails the test when the text does not parse.
inline sipc_message_record* parsed(const std::string& text) {
    sipc_message_record* message = nullptr;
    sipc_message_create(&message);
    const int status = sipc_message_parse_text(message, text.data(), text.size());
    EXPECT_EQ(status, 0) << text;
    return message;
}

// The first line of a message's text.
inline std::string startLine(sipc_message_record* message) {
    char* text = nullptr;
    std::size_t length = 0;
    if (sipc_message_format(message, &text, &length) != 0) return "<unformattable>";
    std::string line(text, length);
    sipc_mem_release(text);
    return line.substr(0, line.find("\r\n"));
}

// What the handlers saw.
struct Sent {
    long at_ms;
    std::string what;  // method, or status number
    std::string host;
    int port;
    int socket;
    int transactionid;  // 0 without transaction
    std::string text;   // the text sent, when the harness serializes (serialize_sent)
};

struct Raised {
    long at_ms;
    int kind;
    int transactionid;
    std::string message;  // start line of the message passed, "" for none
};

// A context with recording handlers. One harness at a time.
class TxHarness {
  public:
    TxHarness() {
        active_ = this;
        EXPECT_EQ(sipc_context_create(&context), 0);
        sipc_context_set_send_handler(context, onSend);
        for (int kind = 0; kind < SIPC_CALLBACK_KINDS; ++kind)
            sipc_context_set_message_handler(context, kind, onMessage);
        for (int kind = 0; kind < SIPC_TX_KINDS; ++kind) {
            sipc_context_set_kill_handler(context, kind, onKill);
            sipc_context_set_transport_error_handler(context, kind, onTransportError);
        }
        sipc_context_set_counter_handler(context, LineState::count);
    }
    ~TxHarness() {
        releaseEnded();
        sipc_test::discardAllTransactions(context);
        sipc_context_destroy(context);
        active_ = nullptr;
    }
    TxHarness(const TxHarness&) = delete;
    TxHarness& operator=(const TxHarness&) = delete;

    // Starts a client transaction for the request: made and queued, run on the next pump.
    sipc_transaction_record* send(const MessageText& request, int socket = 7) {
        sipc_message_record* message = parsed(request.text());
        message->out_socket = socket;
        sipc_event_record* event = sipc_event_new_outgoing(message);
        sipc_transaction_record* tr = sipc_context_create_transaction(context, event);
        EXPECT_NE(tr, nullptr);
        if (tr == nullptr) {
            sipc_event_destroy(event);
            return nullptr;
        }
        sipc_transaction_queue_event(tr, event);
        return tr;
    }

    // A received message: routed to its transaction, or (a request other than ACK) given
    // a new server transaction. The transaction, or null when the message was dropped.
    sipc_transaction_record* receive(const MessageText& text, int socket = 9) {
        const std::string bytes = text.text();
        sipc_event_record* event = sipc_event_from_text(bytes.data(), bytes.size());
        EXPECT_NE(event, nullptr) << bytes;
        if (event == nullptr) return nullptr;
        if (sipc_transaction_record* tr = sipc_context_find_transaction(context, event, 1))
            return tr;
        sipc_transaction_record* tr = nullptr;
        if (event->sip->status == 0) tr = sipc_context_create_transaction(context, event);
        if (tr == nullptr) {
            sipc_event_destroy(event);
            return nullptr;
        }
        sipc_transaction_set_recv_socket(tr, socket);
        sipc_transaction_set_send_socket(tr, socket);
        sipc_transaction_queue_event(tr, event);
        return tr;
    }

    // Queues the response with that status to a server transaction's request.
    void respond(sipc_transaction_record* tr, const MessageText& request, int status,
                 const std::string& to_tag = "t9") {
        sipc_message_record* message = parsed(request.response(status, to_tag).text());
        sipc_transaction_queue_event(tr, sipc_event_new_outgoing(message));
    }

    // One pass of the worker: timer scans, runners, then the ended transactions freed.
    void pump() {
        sipc_fire_ict_timers(context);
        sipc_fire_nict_timers(context);
        sipc_fire_ist_timers(context);
        sipc_fire_nist_timers(context);
        sipc_run_nist_events(context);
        sipc_run_nict_events(context);
        sipc_run_ist_events(context);
        sipc_run_ict_events(context);
        releaseEnded();
    }

    // Runs the worker until the virtual clock reaches `end_ms`, jumping from one timer
    // to the next as sipc_next_timer_delay tells.
    void runUntil(long end_ms) {
        for (int guard = 0; guard < 10000; ++guard) {
            pump();
            int sec = 0;
            int usec = 0;
            sipc_next_timer_delay(context, &sec, &usec);
            const int64_t step = static_cast<int64_t>(sec) * 1000000 + usec + 1;
            const int64_t left = static_cast<int64_t>(end_ms - VirtualClock::elapsedMs()) * 1000;
            if (step > left) {
                VirtualClock::advanceUs(left > 0 ? left : 0);
                pump();
                return;
            }
            VirtualClock::advanceUs(step);
        }
        ADD_FAILURE() << "runUntil did not reach its end";
    }

    // "at:what" of every send, blank-separated.
    std::string sendTimes() const {
        std::string out;
        for (const Sent& s : sent)
            out += (out.empty() ? "" : " ") + std::to_string(s.at_ms) + ":" + s.what;
        return out;
    }

    sipc_context* context = nullptr;
    std::vector<Sent> sent;
    std::vector<Raised> raised;
    std::vector<std::pair<long, int>> killed;           // (time, transaction id)
    std::vector<std::pair<int, int>> transport_errors;  // (transaction id, error)
    int send_result = 0;                                // what the send handler gives back
    bool serialize_sent = false;  // the send handler serializes, as a transport does

  private:
    static std::string what(sipc_message_record* m) {
        if (m->status != 0) return std::to_string(m->status);
        return m->method != nullptr ? m->method : "?";
    }
    static int onSend(sipc_transaction_record* tr, sipc_message_record* m, const char* host,
                      int port, int socket) {
        std::string text;
        if (active_->serialize_sent) {
            char* formatted = nullptr;
            std::size_t length = 0;
            if (sipc_message_format(m, &formatted, &length) == 0) text.assign(formatted, length);
            sipc_mem_release(formatted);
        }
        active_->sent.push_back({VirtualClock::elapsedMs(), what(m), host != nullptr ? host : "",
                                 port, socket, tr != nullptr ? tr->transactionid : 0, text});
        return active_->send_result;
    }
    static int onMessage(int kind, sipc_transaction_record* tr, sipc_message_record* m) {
        active_->raised.push_back(
            {VirtualClock::elapsedMs(), kind, tr->transactionid, m != nullptr ? what(m) : ""});
        return 0;
    }
    static void onKill(int, sipc_transaction_record* tr) {
        active_->killed.emplace_back(VirtualClock::elapsedMs(), tr->transactionid);
        EXPECT_EQ(sipc_context_unlink_transaction(tr->context, tr), 0);
        active_->ended_.push_back(tr);
    }
    static void onTransportError(int, sipc_transaction_record* tr, int error) {
        active_->transport_errors.emplace_back(tr->transactionid, error);
    }
    void releaseEnded() {
        for (sipc_transaction_record* tr : ended_) sipc_transaction_release(tr);
        ended_.clear();
    }

    static inline TxHarness* active_ = nullptr;
    std::vector<sipc_transaction_record*> ended_;
};

}  // namespace sipc_test
