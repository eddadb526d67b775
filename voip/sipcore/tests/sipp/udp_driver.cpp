// The test-only UDP driver: sockets, the worker pass, and the call logic on the
// transaction layer's callbacks.
#include "udp_driver.h"
#include "../discard_all.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/dialog.h"
#include "sipcore/event.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/parser.h"
#include "sipcore/random.h"
#include "sipcore/retx.h"
#include "sipcore/serializer.h"
#include "sipcore/single_headers.h"
#include "sipcore/transaction.h"
#include "sipcore/via.h"

namespace sipc_test {

namespace {

// A single worker thread drives the transaction layer over one loopback UDP socket and plays both
// sides of simple calls. Each pass reads datagrams, which receive() hands to a transaction, a
// dialog or a placed call, then starts waiting calls and runs timers and transactions. Those
// report back through the static callbacks, which answer, confirm or count. The callbacks find the
// driver through active_, so one driver can exist at a time. Other threads may add to pending_
// under the mutex; calls_ and ended_ belong to the worker until the destructor has joined it.
constexpr std::size_t kDatagramMax = 4000;
// Nothing wakes the poll when a call is queued or the driver is stopped, so this bounds how late
// the worker notices either.
constexpr int kMaxWaitMs = 20;

// Random decimal text that keeps the branches, tags and Call-IDs of different calls apart.
std::string token() {
    return std::to_string(sipc_random_get());
}

// The formatter allocates the text through the hooks; it is copied and released here, so callers
// hold a plain string. A failure gives an empty one.
std::string callIdText(const sipc_message_record* message) {
    char* text = nullptr;
    if (sipc_call_id_format(message->call_id, &text) != 0) return "";
    std::string out = text;
    sipc_mem_release(text);
    return out;
}

std::string formatted(const sipc_name_addr* header) {
    char* text = nullptr;
    if (sipc_name_addr_format(header, &text) != 0) return "";
    std::string out = text;
    sipc_mem_release(text);
    return out;
}

// The caller owns the record it gets. If the text does not parse, the half-filled record is
// destroyed and null is returned.
sipc_message_record* parsedText(const std::string& text) {
    sipc_message_record* message = nullptr;
    if (sipc_message_create(&message) != 0) return nullptr;
    if (sipc_message_parse_text(message, text.data(), text.size()) != 0) {
        sipc_message_destroy(message);
        return nullptr;
    }
    return message;
}

}  // namespace

UdpDriver::UdpDriver() {
    // Set before anything else, because the handlers installed below are static and reach the
    // driver through it.
    active_ = this;
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one and getsockname reads it back. Parallel
    // test runs thus do not compete for a port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    if (sipc_context_create(&context_) != 0) return;
    sipc_context_set_send_handler(context_, onSend);
    for (int kind = 0; kind < SIPC_CALLBACK_KINDS; ++kind)
        sipc_context_set_message_handler(context_, kind, onMessage);
    for (int kind = 0; kind < SIPC_TX_KINDS; ++kind) {
        sipc_context_set_kill_handler(context_, kind, onKill);
        sipc_context_set_transport_error_handler(context_, kind, onTransportError);
    }
    // The worker starts last, when socket, context and handlers are in place, since its first pass
    // uses all of them. The early returns above leave it unstarted.
    worker_ = port_thread_start(20000, workerMain, this);
}

UdpDriver::~UdpDriver() {
    // The worker is joined before anything is freed; after that the lists can be walked without a
    // lock.
    stop_ = true;
    port_thread_join(worker_);
    if (context_ != nullptr) {
        // These were unlinked from the context by onKill, so discarding the context's transactions
        // would not reach them.
        for (sipc_transaction_record* tr : ended_) sipc_transaction_release(tr);
        sipc_test::discardAllTransactions(context_);
        for (Call& call : calls_) {
            // Resending of the 2xx refers to the dialog and has to stop before the dialog is
            // destroyed.
            sipc_retx_stop_for_dialog(context_, call.dialog);
            sipc_dialog_destroy(call.dialog);
            sipc_message_destroy(call.stored);
        }
        sipc_context_destroy(context_);
    }
    if (socket_ >= 0) close(socket_);
    active_ = nullptr;
}

// Only notes the calls, so a test thread may use it while the worker runs. The INVITEs are built
// and queued by the worker in its next pass.
void UdpDriver::call(const std::string& host, int port, int count) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (int i = 0; i < count; ++i) pending_.emplace_back(host, port);
}

void* UdpDriver::workerMain(void* self) {
    auto* driver = static_cast<UdpDriver*>(self);
    while (!driver->stop_) driver->pass();
    return nullptr;
}

// One pass: wait for a datagram or the next timer, take in what arrived, then the timer
// scans, the runners and the 2xx retransmissions, as the user-agent worker does.
void UdpDriver::pass() {
    int sec = 0;
    int usec = 0;
    sipc_next_timer_delay(context_, &sec, &usec);
    // The microseconds are rounded up so that the worker does not wake just before a timer is due.
    // With 0 s and 5400 us the wait is 5 + 1 = 6 ms; 50000 us would give 51 and is cut to 20, as
    // is any wait of a second or more.
    const int waitMs = sec > 0 ? kMaxWaitMs : std::min(kMaxWaitMs, usec / 1000 + 1);
    pollfd ready{socket_, POLLIN, 0};
    poll(&ready, 1, waitMs);
    char buffer[kDatagramMax + 1];
    // The socket does not block, so the loop takes in all that has arrived and ends when recvfrom
    // returns an error. An empty datagram ends it as well, and what lies behind it waits for the
    // next pass.
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(socket_, buffer, kDatagramMax, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) break;
        char host[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
        receive(buffer, static_cast<std::size_t>(n), host, ntohs(from.sin_port));
    }
    // The list is swapped out under the lock and worked through without it, so call() is not held
    // up while messages are built.
    std::vector<std::pair<std::string, int>> starting;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        starting.swap(pending_);
    }
    for (const auto& [host, port] : starting) startCall(host, port);
    sipc_fire_ict_timers(context_);
    sipc_fire_nict_timers(context_);
    sipc_fire_ist_timers(context_);
    sipc_fire_nist_timers(context_);
    // The runners handle the events that receive() and startCall() have queued above, and it is
    // from here that answers and requests go out through onSend.
    sipc_run_nist_events(context_);
    sipc_run_nict_events(context_);
    sipc_run_ist_events(context_);
    sipc_run_ict_events(context_);
    sipc_retx_run(context_);
    // Released only now: onKill is called while the layer is still working on the transaction, and
    // freeing it there would pull the record away from its caller.
    for (sipc_transaction_record* tr : ended_) sipc_transaction_release(tr);
    ended_.clear();
}

void UdpDriver::receive(const char* bytes, std::size_t length, const char* host, int port) {
    // The event has one owner at a time. A transaction that accepts it takes it over; on the other
    // paths it is destroyed here, together with its message.
    sipc_event_record* event = sipc_event_from_text(bytes, length);
    if (event == nullptr) return;
    // Done before routing, so that a transaction created from the request already has the sender's
    // address in its Via, which queueResponse copies into the answers.
    sipc_message_mark_via_source(event->sip, host, port);
    // Zero means that an existing transaction took the event, which must not be touched
    // afterwards.
    if (sipc_context_route_event(context_, event) == 0) return;
    // Status 0 marks a request. An ACK is kept out because the ACK for a 2xx belongs to no server
    // transaction, and creating one for it would be wrong.
    if (event->sip->status == 0 && std::strcmp(event->sip->method, "ACK") != 0) {
        // An INVITE that arrives again after its 2xx ended the server transaction
        // belongs to its dialog, not to a new call: it is absorbed, and the 2xx goes
        // on being resent until the ACK comes.
        if (event->type == TXE_IN_INVITE) {
            for (Call& call : calls_) {
                // The comparison returns 0 for a match. The calls are kept after their BYE, so
                // even a late repeat of an INVITE is recognised.
                if (call.dialog != nullptr &&
                    sipc_dialog_is_invite_retransmission(call.dialog, event->sip) == 0) {
                    ++invite_repeats;
                    sipc_event_destroy(event);
                    return;
                }
            }
        }
        // If no transaction can be made, control falls through to the end, where the event is
        // destroyed.
        if (sipc_transaction_record* tr = sipc_context_create_transaction(context_, event)) {
            sipc_transaction_set_recv_socket(tr, socket_);
            sipc_transaction_set_send_socket(tr, socket_);
            sipc_transaction_queue_event(tr, event);
            return;
        }
    } else {
        receiveUnmatched(event->sip);
    }
    sipc_event_destroy(event);
}

// An ACK for a 2xx stops its retransmission; a 2xx to an INVITE that comes again gets
// our ACK again.
void UdpDriver::receiveUnmatched(sipc_message_record* message) {
    // A request that gets here can only be an ACK, since receive() deals with the others itself.
    if (message->status == 0) {
        sipc_retx_stop_for_request(context_, message);
        return;
    }
    // The CSeq method tells a 2xx for an INVITE from one for a BYE, which needs no ACK.
    if (message->status >= 200 && message->status <= 299 && message->cseq != nullptr &&
        std::strcmp(message->cseq->method, "INVITE") == 0) {
        // For a call the driver placed, stored holds the finished ACK, so the same message goes
        // out again with its branch unchanged.
        if (Call* call = findCall(message); call != nullptr && call->stored != nullptr)
            onSend(nullptr, call->stored, call->ack_host.c_str(), call->ack_port, socket_);
    }
}

// Compares the Call-ID alone, without tags. That is enough here because each placed call gets a
// random one, and it also finds a call from a message whose To has no tag yet.
UdpDriver::Call* UdpDriver::findCall(const sipc_message_record* message) {
    const std::string id = callIdText(message);
    for (Call& call : calls_)
        if (call.call_id == id) return &call;
    return nullptr;
}

void UdpDriver::queueRequest(const std::string& text) {
    sipc_message_record* request = parsedText(text);
    if (request == nullptr) {
        ++failures;
        return;
    }
    // Set before the event is created, so the outgoing transaction finds the socket in its
    // request.
    request->out_socket = socket_;
    sipc_event_record* event = sipc_event_new_outgoing(request);
    sipc_transaction_record* tr = sipc_context_create_transaction(context_, event);
    if (tr == nullptr) {
        ++failures;
        // The event holds the request by now, so destroying the event is enough.
        sipc_event_destroy(event);
        return;
    }
    sipc_transaction_queue_event(tr, event);
}

// Queues only the INVITE; ACK and BYE follow from confirmCall once a 2xx arrives. Branch, From tag
// and Call-ID are new for each call, and To carries no tag because the peer chooses it in its
// answer.
void UdpDriver::startCall(const std::string& host, int port) {
    const std::string self = "127.0.0.1:" + std::to_string(port_);
    const std::string target = "sip:service@" + host + ":" + std::to_string(port);
    queueRequest("INVITE " + target + " SIP/2.0\r\n" + "Via: SIP/2.0/UDP " + self +
                 ";branch=z9hG4bK" + token() + "\r\n" + "Max-Forwards: 70\r\n" +
                 "From: <sip:driver@" + self + ">;tag=" + token() + "\r\n" + "To: <" + target +
                 ">\r\n" + "Call-ID: " + token() + "@127.0.0.1\r\n" + "CSeq: 1 INVITE\r\n" +
                 "Contact: <sip:driver@" + self + ">\r\n" + "Content-Length: 0\r\n\r\n");
}

// The ACK for the 200 of a call we placed (sent once, again for each 200 that comes
// again), then the BYE.
void UdpDriver::confirmCall(sipc_message_record* ok) {
    // A call already in the list has had its ACK and BYE. Going on would end it a second time.
    if (findCall(ok) != nullptr) return;
    sipc_dialog_record* dialog = nullptr;
    // Without a remote target there is no address for the ACK and the BYE, so that counts as a
    // failure like a dialog that cannot be built.
    if (sipc_dialog_new_as_caller(&dialog, ok) != 0 || dialog->remote_target == nullptr) {
        sipc_dialog_destroy(dialog);
        ++failures;
        return;
    }
    char* targetText = nullptr;
    sipc_url_format(&dialog->remote_target->url, &targetText);
    const std::string target = targetText != nullptr ? targetText : "";
    sipc_mem_release(targetText);
    const std::string self = "127.0.0.1:" + std::to_string(port_);
    // Shared by ACK and BYE. As the driver is the caller, the local side goes into From and the
    // remote side into To, with the tags the dialog holds.
    const std::string common = "Max-Forwards: 70\r\nFrom: " + formatted(dialog->local_uri) +
                               "\r\nTo: " + formatted(dialog->remote_uri) +
                               "\r\nCall-ID: " + dialog->call_id + "\r\n";
    // The ACK repeats the number of the INVITE, while the BYE takes the next one: with CSeq 1 from
    // startCall the ACK has 1 and the BYE 2.
    const std::string cseq = std::to_string(dialog->local_cseq);
    Call call;
    call.call_id = dialog->call_id;
    call.dialog = dialog;
    call.stored = parsedText("ACK " + target + " SIP/2.0\r\nVia: SIP/2.0/UDP " + self +
                             ";branch=z9hG4bK" + token() + "\r\n" + common + "CSeq: " + cseq +
                             " ACK\r\nContent-Length: 0\r\n\r\n");
    call.ack_host = dialog->remote_target->url.host;
    // A Contact without a port leaves 0 here, which stands for the SIP default 5060.
    call.ack_port = dialog->remote_target->url.port != 0 ? dialog->remote_target->url.port : 5060;
    // The ACK for a 2xx is sent directly and not through a transaction. It goes out before the BYE
    // is even queued, so the peer sees the call confirmed first.
    if (call.stored != nullptr)
        onSend(nullptr, call.stored, call.ack_host.c_str(), call.ack_port, socket_);
    // The list now owns the dialog and the stored message; the destructor frees both.
    calls_.push_back(call);
    queueRequest("BYE " + target + " SIP/2.0\r\nVia: SIP/2.0/UDP " + self + ";branch=z9hG4bK" +
                 token() + "\r\n" + common + "CSeq: " + std::to_string(dialog->local_cseq + 1) +
                 " BYE\r\nContent-Length: 0\r\n\r\n");
}

// A response to the request of a server transaction, with our tag on To.
void UdpDriver::queueResponse(sipc_transaction_record* tr, int status, const char* tag) {
    const sipc_message_record* request = tr->request;
    // The status needs an entry in the reason table, because a null phrase cannot be appended to a
    // string. The callers use 180 and 200.
    std::string text =
        "SIP/2.0 " + std::to_string(status) + " " + sipc_reason_phrase_for(status) + "\r\n";
    // All Via headers are copied in their order, since the response finds its way back along them.
    for (int pos = 0; sipc_list_past_end(&request->via_list, pos) == 0; ++pos) {
        char* via = nullptr;
        sipc_via_format(
            static_cast<sipc_via_record*>(sipc_list_element_at(&request->via_list, pos)), &via);
        text += std::string("Via: ") + (via != nullptr ? via : "") + "\r\n";
        sipc_mem_release(via);
    }
    std::string to = formatted(request->to);
    // An INVITE that opens a call has no To tag and gets ours; a BYE inside the dialog already
    // carries one, and a second must not be added.
    if (to.find(";tag=") == std::string::npos) to += std::string(";tag=") + tag;
    text += "From: " + formatted(request->from) + "\r\nTo: " + to +
            "\r\nCall-ID: " + callIdText(request) + "\r\nCSeq: " + request->cseq->number + " " +
            request->cseq->method + "\r\nContact: <sip:driver@127.0.0.1:" + std::to_string(port_) +
            ">\r\nContent-Length: 0\r\n\r\n";
    sipc_message_record* response = parsedText(text);
    if (response == nullptr) {
        ++failures;
        return;
    }
    // The response is only queued; the transaction owns the event and sends it when its runner
    // takes it up.
    sipc_transaction_queue_event(tr, sipc_event_new_outgoing(response));
}

void UdpDriver::answerInvite(sipc_transaction_record* tr) {
    // A Call-ID that is already known means a repeated INVITE got past the check in receive(). It
    // is counted for the test and still answered.
    if (findCall(tr->request) != nullptr) ++second_calls;
    // One tag serves both responses, so the caller sees the 180 and the 200 as parts of the same
    // dialog.
    const std::string tag = token();
    queueResponse(tr, 180, tag.c_str());
    queueResponse(tr, 200, tag.c_str());
}

void UdpDriver::answerBye(sipc_transaction_record* tr) {
    // The BYE is answered whether or not a dialog matches. The tag given here is used only if the
    // request's To has none.
    queueResponse(tr, 200, "bye");
    for (auto call = calls_.begin(); call != calls_.end(); ++call) {
        if (call->dialog != nullptr &&
            sipc_dialog_matches_request(call->dialog, tr->request) == 0) {
            // The ACK may have been lost. The BYE shows that the caller got the 200, so resending
            // it ends here too.
            sipc_retx_stop_for_dialog(context_, call->dialog);
            ++answered;
            return;
        }
    }
    ++unmatched_byes;
}

// Transaction and socket arguments are ignored and the driver's own socket is used, which lets the
// ACK paths pass a null transaction. The text made by the formatter is released on both outcomes.
int UdpDriver::onSend(sipc_transaction_record*, sipc_message_record* message, const char* host,
                      int port, int) {
    char* text = nullptr;
    std::size_t length = 0;
    if (host == nullptr || sipc_message_format(message, &text, &length) != 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton takes numeric IPv4 addresses, so a host name gives -1 without a lookup. A datagram
    // counts as sent only if its full length went out.
    const bool sent = inet_pton(AF_INET, host, &to.sin_addr) == 1 &&
                      sendto(active_->socket_, text, length, 0, reinterpret_cast<sockaddr*>(&to),
                             sizeof to) == static_cast<ssize_t>(length);
    sipc_mem_release(text);
    return sent ? 0 : -1;
}

int UdpDriver::onMessage(int kind, sipc_transaction_record* tr, sipc_message_record* message) {
    UdpDriver& d = *active_;
    switch (kind) {
        case SIPCB_IST_INVITE_IN:
            d.answerInvite(tr);
            break;
        case SIPCB_IST_2XX_OUT: {
            // The answered call: its dialog, and our 200 resent until the ACK arrives.
            Call call;
            // The Call is recorded when the 200 goes out, not when the INVITE comes in. From then
            // on receive() can absorb repeats and answerBye can match the dialog.
            call.call_id = callIdText(tr->request);
            // The stored message is a copy of the 200, whereas confirmCall stores an ACK there. If
            // the copy fails, the dialog made just before is destroyed again and no Call is
            // listed.
            if (sipc_dialog_new_as_callee(&call.dialog, tr->request, message) != 0 ||
                sipc_message_copy(message, &call.stored) != 0) {
                ++d.failures;
                sipc_dialog_destroy(call.dialog);
                break;
            }
            sipc_retx_start_2xx(d.context_, call.dialog, message, d.socket_);
            d.calls_.push_back(call);
            break;
        }
        case SIPCB_NIST_BYE_IN:
            d.answerBye(tr);
            break;
        case SIPCB_NIST_OPTIONS_IN:
        case SIPCB_NIST_OTHER_IN:
            d.queueResponse(tr, 200, "other");
            break;
        case SIPCB_ICT_2XX_IN:
            d.confirmCall(message);
            break;
        case SIPCB_NICT_2XX_IN:
            // The driver's own BYE has been answered, which is the last step of a call it placed.
            if (std::strcmp(tr->request->method, "BYE") == 0) ++d.completed;
            break;
        // Error answers and timeouts count alike, whether they meet the INVITE or the BYE; the
        // tests expect the total to stay 0.
        case SIPCB_ICT_4XX_IN:
        case SIPCB_ICT_5XX_IN:
        case SIPCB_ICT_6XX_IN:
        case SIPCB_ICT_TIMEOUT:
        case SIPCB_NICT_TIMEOUT:
        case SIPCB_NICT_4XX_IN:
        case SIPCB_NICT_5XX_IN:
        case SIPCB_NICT_6XX_IN:
            ++d.failures;
            break;
        default:
            break;
    }
    return 0;
}

// Unlinking at once keeps the context from running the transaction again; the memory is freed at
// the end of the pass.
void UdpDriver::onKill(int, sipc_transaction_record* tr) {
    sipc_context_unlink_transaction(tr->context, tr);
    active_->ended_.push_back(tr);
}

// Only counts. A packet that the peer drops does not show up here, since sending it over UDP has
// succeeded.
void UdpDriver::onTransportError(int, sipc_transaction_record*, int) {
    ++active_->failures;
}

}  // namespace sipc_test
