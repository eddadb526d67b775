// Fuzz target: received SIP messages driving the transaction layer. The input is split
// at 0xFF bytes into datagrams, each typed into an event and routed to its transaction
// (one INVITE and one non-INVITE client transaction wait for answers, branch
// "z9hG4bKfuzzi" and "z9hG4bKfuzzn") or given a new server transaction, which answers
// every request. The virtual clock moves 600 ms between datagrams and then past every
// timer; dialogs are built and matched along the way. Everything is released at the end,
// so leaks are findings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/discard_all.h"
#include "sipcore/alloc.h"
#include "sipcore/clock.h"
#include "sipcore/context.h"
#include "sipcore/dialog.h"
#include "sipcore/event.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipcore/retx.h"
#include "sipcore/serializer.h"
#include "sipcore/transaction.h"

namespace {

// Time moves only when the target adds to it, so timers do not depend on how fast the machine is.
// It is not set back between inputs.
sipc_timeval g_now{1000, 0};
// Ended transactions wait here until pump has finished its timer and event passes, and are
// released only then.
std::vector<sipc_transaction_record*> g_ended;
std::vector<sipc_dialog_record*> g_dialogs;
// pump, receive and onMessage reach the context through this pointer, which is set only while one
// input is running.
sipc_context* g_context = nullptr;

void virtualNow(sipc_timeval* now) {
    *now = g_now;
}

sipc_message_record* parsed(const std::string& text) {
    sipc_message_record* message = nullptr;
    if (sipc_message_create(&message) != 0) return nullptr;
    if (sipc_message_parse_text(message, text.data(), text.size()) != 0) {
        sipc_message_destroy(message);
        return nullptr;
    }
    return message;
}

// The method goes into both the request line and CSeq, which SIP requires to agree.
std::string request(const char* method, const char* branch) {
    return std::string(method) +
           " sip:bob@192.0.2.4 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.1;branch=" + branch +
           "\r\nFrom: <sip:alice@192.0.2.1>;tag=a1\r\nTo: <sip:bob@192.0.2.4>\r\n"
           "Call-ID: fuzz@192.0.2.1\r\nCSeq: 1 " +
           method + "\r\nContent-Length: 0\r\n\r\n";
}

// Nothing is sent: formatting the message is the whole work, and a message that cannot be
// formatted is reported as a failed send.
int serialize(sipc_transaction_record*, sipc_message_record* message, const char*, int, int) {
    char* text = nullptr;
    std::size_t length = 0;
    const int status = sipc_message_format(message, &text, &length);
    sipc_mem_release(text);
    return status == 0 ? 0 : -1;
}

// The response is only queued. It takes effect when an event pass of pump reaches it.
void answer(sipc_transaction_record* tr, int status) {
    sipc_message_record* response = parsed(
        "SIP/2.0 " + std::to_string(status) +
        " Answer\r\nVia: SIP/2.0/UDP 192.0.2.1\r\n"
        "From: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\nCall-ID: x\r\nCSeq: 1 INVITE\r\n\r\n");
    if (response != nullptr) sipc_transaction_queue_event(tr, sipc_event_new_outgoing(response));
}

int onMessage(int kind, sipc_transaction_record* tr, sipc_message_record* message) {
    sipc_dialog_record* dialog = nullptr;
    switch (kind) {
        case SIPCB_IST_INVITE_IN:
            answer(tr, 180);
            // The parity of the id picks the final answer, so both outcomes get exercised: id 4
            // accepts with 200, id 5 refuses with 486.
            answer(tr, tr->transactionid % 2 == 0 ? 200 : 486);
            break;
        case SIPCB_IST_2XX_OUT:
            if (sipc_dialog_new_as_callee(&dialog, tr->request, message) == 0) {
                g_dialogs.push_back(dialog);
                // In SIP a 2xx to an INVITE is repeated by the dialog's side until the ACK comes,
                // hence the separate retransmission that sipc_retx_run drives in pump.
                sipc_retx_start_2xx(g_context, dialog, message, 3);
            }
            break;
        case SIPCB_ICT_1XX_IN:
        case SIPCB_ICT_2XX_IN:
            if (sipc_dialog_new_as_caller(&dialog, message) == 0) {
                sipc_dialog_refresh_from_response(dialog, message);
                sipc_dialog_take_remote_tag(dialog, message);
                g_dialogs.push_back(dialog);
            }
            break;
        default:
            // The range test relies on the kinds from REGISTER_IN to OTHER_IN being numbered
            // without a gap by foreign kinds.
            if (kind >= SIPCB_NIST_REGISTER_IN && kind <= SIPCB_NIST_OTHER_IN) answer(tr, 200);
            break;
    }
    return 0;
}

// Unlinking comes first, so the context no longer lists the transaction when pump releases it.
void onKill(int, sipc_transaction_record* tr) {
    sipc_context_unlink_transaction(tr->context, tr);
    g_ended.push_back(tr);
}

// Timers fire before the event passes, so an event queued by a due timer is handled in the same
// call. The release comes last, when no pass is using the transactions.
void pump() {
    sipc_fire_ict_timers(g_context);
    sipc_fire_nict_timers(g_context);
    sipc_fire_ist_timers(g_context);
    sipc_fire_nist_timers(g_context);
    sipc_run_nist_events(g_context);
    sipc_run_nict_events(g_context);
    sipc_run_ist_events(g_context);
    sipc_run_ict_events(g_context);
    sipc_retx_run(g_context);
    for (sipc_transaction_record* tr : g_ended) sipc_transaction_release(tr);
    g_ended.clear();
}

void startClient(const char* method, const char* branch) {
    sipc_event_record* event = sipc_event_new_outgoing(parsed(request(method, branch)));
    // A queued event belongs to the transaction; without a transaction it is still owned here and
    // must be destroyed.
    if (sipc_transaction_record* tr = sipc_context_create_transaction(g_context, event))
        sipc_transaction_queue_event(tr, event);
    else
        sipc_event_destroy(event);
}

void receive(const std::string& datagram) {
    sipc_event_record* event = sipc_event_from_text(datagram.data(), datagram.size());
    if (event == nullptr) return;
    sipc_message_mark_via_source(event->sip, "198.51.100.1", 5062);
    // 0 means that an existing transaction took the event, so it must not be touched again.
    // Otherwise it is still owned here.
    if (sipc_context_route_event(g_context, event) == 0) return;
    for (sipc_dialog_record* dialog : g_dialogs) {
        sipc_dialog_matches_request(dialog, event->sip);
        sipc_dialog_is_invite_retransmission(dialog, event->sip);
    }
    // The ACK to a 2xx has a branch of its own and matches no transaction, so it gets this far and
    // can end the retransmission.
    sipc_retx_stop_for_request(g_context, event->sip);
    if (sipc_transaction_record* tr = sipc_context_create_transaction(g_context, event))
        sipc_transaction_queue_event(tr, event);
    else
        sipc_event_destroy(event);
}

}  // namespace

// Traces go to standard output (the debug word's default): keep them off the fuzzer's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sipc_clock_set(virtualNow);
    return std::freopen("/dev/null", "w", stdout) != nullptr ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (sipc_context_create(&g_context) != 0) return 0;
    sipc_context_set_send_handler(g_context, serialize);
    for (int kind = 0; kind < SIPC_CALLBACK_KINDS; ++kind)
        sipc_context_set_message_handler(g_context, kind, onMessage);
    for (int kind = 0; kind < SIPC_TX_KINDS; ++kind)
        sipc_context_set_kill_handler(g_context, kind, onKill);
    startClient("INVITE", "z9hG4bKfuzzi");
    startClient("OPTIONS", "z9hG4bKfuzzn");
    // Both client requests go out before the first datagram, so answers in the input find them
    // waiting.
    pump();

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    // "A\xffB" gives "A" at start 0 and "B" at start 2, then start 4 exceeds size 3. The <= lets
    // an empty input through as one empty datagram.
    while (start <= input.size()) {
        std::size_t end = input.find('\xff', start);
        if (end == std::string::npos) end = input.size();
        receive(input.substr(start, end - start));
        pump();
        sipc_timeval_add_ms(&g_now, 600);
        start = end + 1;
    }
    // 80 steps of 500 ms make 40 s, beyond the 32 s (64 times T1) of SIP's long default timeouts.
    // Small steps let repeated timers fire in turn.
    for (int step = 0; step < 80; ++step) {
        sipc_timeval_add_ms(&g_now, 500);
        pump();
    }

    sipc_test::discardAllTransactions(g_context);
    for (sipc_dialog_record* dialog : g_dialogs) {
        // The retransmission was started with this dialog, so it is stopped before the dialog is
        // destroyed.
        sipc_retx_stop_for_dialog(g_context, dialog);
        sipc_dialog_destroy(dialog);
    }
    // Emptied so that the next input does not match requests against destroyed dialogs.
    g_dialogs.clear();
    sipc_context_destroy(g_context);
    g_context = nullptr;
    return 0;
}
