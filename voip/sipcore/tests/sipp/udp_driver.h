// A small test-only SIP user agent on UDP built on the transaction layer: it answers
// calls (180, then 200 resent until the ACK comes, 200 to the BYE) and places calls
// (INVITE, ACK for the 200, BYE at once), so that a real peer (sipp) can be run against
// the state machines on the loopback address. It stands in for the user-agent layer
// only as far as these calls need, on one worker thread of its own.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "sipcore/port.h"

struct sipc_context;
struct sipc_dialog_record;
struct sipc_message_record;
struct sipc_transaction_record;

namespace sipc_test {

class UdpDriver {
  public:
    // Binds 127.0.0.1 on a port of the system's choice and starts the worker.
    UdpDriver();
    ~UdpDriver();
    UdpDriver(const UdpDriver&) = delete;
    UdpDriver& operator=(const UdpDriver&) = delete;

    bool ok() const { return socket_ >= 0 && worker_ != nullptr; }
    int port() const { return port_; }

    // Places `count` calls to sip:service@host:port (started on the next pass).
    void call(const std::string& host, int port, int count);

    // Counts, read from any thread.
    std::atomic<int> answered{0};        // calls we answered whose BYE we answered
    std::atomic<int> completed{0};       // calls we placed whose BYE was answered
    std::atomic<int> failures{0};        // timeouts, transport errors, refusals
    std::atomic<int> second_calls{0};    // an INVITE taken for a new call although answered
    std::atomic<int> invite_repeats{0};  // INVITEs recognised as arriving again
    std::atomic<int> unmatched_byes{0};  // BYEs answered that no dialog of ours took

  private:
    struct Call {
        std::string call_id;
        sipc_dialog_record* dialog = nullptr;
        sipc_message_record* stored = nullptr;  // our ACK (calls placed)
        std::string ack_host;
        int ack_port = 0;
    };

    static void* workerMain(void* self);
    void pass();
    void receive(const char* bytes, std::size_t length, const char* host, int port);
    void receiveUnmatched(sipc_message_record* message);
    void startCall(const std::string& host, int port);
    void answerInvite(sipc_transaction_record* tr);
    void answerBye(sipc_transaction_record* tr);
    void confirmCall(sipc_message_record* ok);
    void queueRequest(const std::string& text);
    Call* findCall(const sipc_message_record* message);
    void queueResponse(sipc_transaction_record* tr, int status, const char* tag);

    static int onSend(sipc_transaction_record*, sipc_message_record*, const char*, int, int);
    static int onMessage(int kind, sipc_transaction_record*, sipc_message_record*);
    static void onKill(int kind, sipc_transaction_record*);
    static void onTransportError(int kind, sipc_transaction_record*, int);

    int socket_ = -1;
    int port_ = 0;
    sipc_context* context_ = nullptr;
    port_thread* worker_ = nullptr;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;  // the pending calls
    std::vector<std::pair<std::string, int>> pending_;
    std::vector<Call> calls_;                      // worker thread only
    std::vector<sipc_transaction_record*> ended_;  // worker thread only
    static inline UdpDriver* active_ = nullptr;
};

}  // namespace sipc_test
