// Benchmarks of the transaction layer: non-INVITE server transactions run from request
// to end (request parsed in, 200 serialized out, timer J fires, transaction released),
// and the timer scan over 1000 live transactions.
//
//   build/release/voip/sipcore/sipcore_transaction_bench [--benchmark_...]
//
// Traces are dropped except in the NIST run with argument 1, which appends each one to a
// file in a temporary folder with one write, as a log writer does (the call manager's own
// writer is measured in its services' benchmark).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/discard_all.h"
#include "sipcore/alloc.h"
#include "sipcore/clock.h"
#include "sipcore/context.h"
#include "sipcore/event.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipcore/serializer.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"

namespace {

sipc_timeval g_now{1000, 0};
void virtualNow(sipc_timeval* now) {
    *now = g_now;
}

// The send handler serializes what it is given, as a transport would.
int serializeOnly(sipc_transaction_record*, sipc_message_record* message, const char*, int, int) {
    char* text = nullptr;
    std::size_t length = 0;
    const int status = sipc_message_format(message, &text, &length);
    benchmark::DoNotOptimize(text);
    sipc_mem_release(text);
    return status == 0 ? 0 : -1;
}

std::vector<sipc_transaction_record*> g_ended;
void collectEnded(int, sipc_transaction_record* tr) {
    sipc_context_unlink_transaction(tr->context, tr);
    g_ended.push_back(tr);
}

void releaseEnded() {
    for (sipc_transaction_record* tr : g_ended) sipc_transaction_release(tr);
    g_ended.clear();
}

sipc_context* newContext() {
    sipc_context* context = nullptr;
    if (sipc_context_create(&context) != 0) std::abort();
    sipc_context_set_send_handler(context, serializeOnly);
    for (int kind = 0; kind < SIPC_TX_KINDS; ++kind)
        sipc_context_set_kill_handler(context, kind, collectEnded);
    return context;
}

std::string request(const std::string& method, int n) {
    const std::string id = std::to_string(n);
    return method +
           " sip:bob@192.0.2.4 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK" +
           id +
           "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:alice@192.0.2.1>;tag=a" +
           id +
           "\r\n"
           "To: <sip:bob@192.0.2.4>\r\n"
           "Call-ID: " +
           id +
           "@192.0.2.1\r\n"
           "CSeq: 1 " +
           method +
           "\r\n"
           "Content-Length: 0\r\n\r\n";
}

sipc_message_record* parsed(const std::string& text) {
    sipc_message_record* message = nullptr;
    sipc_message_create(&message);
    sipc_message_parse_text(message, text.data(), text.size());
    return message;
}

int g_traceFile = -1;

void appendTrace(const char*, int, const char* text) {
    benchmark::DoNotOptimize(::write(g_traceFile, text, std::strlen(text)));
}

constexpr sipc_trace_handler kDropped{nullptr, nullptr};
constexpr sipc_trace_handler kToFile{appendTrace, nullptr};

// Traces dropped, or appended to a log file under root.
void traces(bool on, const std::string& root) {
    if (g_traceFile >= 0) ::close(g_traceFile);
    g_traceFile = -1;
    if (on)
        g_traceFile = ::open((root + "/var/log/traces.log").c_str(),
                             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    sipc_trace_set_handler(on && g_traceFile >= 0 ? &kToFile : &kDropped);
}

void BM_NistTransaction(benchmark::State& state) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("sipc-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "var/log");
    traces(state.range(0) == 1, root.string());
    sipc_clock_set(virtualNow);
    sipc_context* context = newContext();
    const std::string text = request("OPTIONS", 1);
    sipc_message_record* answer = parsed(
        "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\r\n"
        "From: <sip:alice@192.0.2.1>;tag=a1\r\nTo: <sip:bob@192.0.2.4>;tag=b1\r\n"
        "Call-ID: 1@192.0.2.1\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n");
    for (auto _ : state) {
        sipc_event_record* in = sipc_event_from_text(text.data(), text.size());
        if (sipc_context_route_event(context, in) != 0) {
            sipc_transaction_record* tr = sipc_context_create_transaction(context, in);
            sipc_transaction_queue_event(tr, in);
            sipc_run_nist_events(context);
            sipc_message_record* response = nullptr;
            sipc_message_copy(answer, &response);
            sipc_transaction_queue_event(tr, sipc_event_new_outgoing(response));
            sipc_run_nist_events(context);
        }
        sipc_timeval_add_ms(&g_now, 32001);
        sipc_fire_nist_timers(context);
        sipc_run_nist_events(context);
        releaseEnded();
    }
    state.SetItemsProcessed(state.iterations());
    sipc_message_destroy(answer);
    sipc_context_destroy(context);
    sipc_clock_set(nullptr);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_NistTransaction)->Arg(0)->Arg(1);

// 1000 live transactions, 250 of each kind, each with armed timers that are not due:
// one pass of the four scans and the delay to the next timer.
void BM_TimerScan(benchmark::State& state) {
    traces(false, std::filesystem::temp_directory_path().string());
    sipc_clock_set(virtualNow);
    sipc_context* context = newContext();
    constexpr int kPerKind = 250;
    for (int n = 0; n < kPerKind; ++n) {
        for (const char* method : {"INVITE", "BYE"}) {
            // A client transaction whose request went out...
            sipc_event_record* out = sipc_event_new_outgoing(parsed(request(method, n)));
            sipc_transaction_queue_event(sipc_context_create_transaction(context, out), out);
            // ...and a server transaction that answered with a final response.
            const std::string text = request(method, 100000 + n);
            sipc_event_record* in = sipc_event_from_text(text.data(), text.size());
            sipc_transaction_record* tr = sipc_context_create_transaction(context, in);
            sipc_transaction_queue_event(tr, in);
            std::string answer = "SIP/2.0 486 Busy Here" + text.substr(text.find("\r\n"));
            answer.replace(answer.find("To: <sip:bob@192.0.2.4>"), 23,
                           "To: <sip:bob@192.0.2.4>;tag=b");
            sipc_transaction_queue_event(tr, sipc_event_new_outgoing(parsed(answer)));
        }
    }
    sipc_run_ict_events(context);
    sipc_run_nict_events(context);
    sipc_run_ist_events(context);
    sipc_run_nist_events(context);
    sipc_timeval_add_ms(&g_now, 100);
    for (auto _ : state) {
        sipc_fire_ict_timers(context);
        sipc_fire_nict_timers(context);
        sipc_fire_ist_timers(context);
        sipc_fire_nist_timers(context);
        int sec = 0;
        int usec = 0;
        sipc_next_timer_delay(context, &sec, &usec);
        benchmark::DoNotOptimize(sec);
    }
    state.SetItemsProcessed(state.iterations() * 4 * kPerKind);
    state.counters["live"] = context->ict_list.count + context->ist_list.count +
                             context->nict_list.count + context->nist_list.count;
    sipc_test::discardAllTransactions(context);
    sipc_context_destroy(context);
    sipc_clock_set(nullptr);
}
BENCHMARK(BM_TimerScan);

}  // namespace

BENCHMARK_MAIN();
