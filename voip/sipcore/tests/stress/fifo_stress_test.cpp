// Many threads on one FIFO, and the receive path queueing into transactions while the
// worker scans timers and runs events: every element arrives exactly once. Run under
// ThreadSanitizer in its own build tree.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../tx_harness.h"
#include "sipcore/port_fifo.h"

namespace {

constexpr int kProducers = 4;
constexpr int kConsumers = 3;
constexpr long kPerProducer = 20000;
// Tells a consumer to stop; the elements are the numbers 1, 2, ... as pointers.
int g_stop;

void pushRetrying(port_fifo_record* fifo, void* element) {
    while (port_fifo_push(fifo, element) == -1) std::this_thread::yield();
}

TEST(FifoStress, ProducersAndConsumersSeeEveryElementOnce) {
    sipc_test::QuietTraces quiet;  // a full FIFO traces every refusal
    port_fifo_record fifo{};
    ASSERT_EQ(port_fifo_setup(&fifo), 0);
    std::vector<std::atomic<int>> seen(kProducers * kPerProducer);
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c) {
        // Half the consumers block in the semaphore, the others poll.
        threads.emplace_back([&, c] {
            for (;;) {
                void* got = c % 2 == 0 ? port_fifo_pop_wait(&fifo) : port_fifo_pop_nowait(&fifo);
                if (got == nullptr) {
                    std::this_thread::yield();
                    continue;
                }
                if (got == &g_stop) return;
                seen[static_cast<std::size_t>(reinterpret_cast<long>(got) - 1)]++;
            }
        });
    }
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (long i = 0; i < kPerProducer; ++i)
                pushRetrying(&fifo, reinterpret_cast<void*>(p * kPerProducer + i + 1));
        });
    }
    for (std::thread& t : producers) t.join();
    for (int c = 0; c < kConsumers; ++c) pushRetrying(&fifo, &g_stop);
    for (std::thread& t : threads) t.join();
    for (std::size_t n = 0; n < seen.size(); ++n) ASSERT_EQ(seen[n], 1) << n;
    EXPECT_EQ(port_fifo_count(&fifo), 0);
    port_fifo_destroy(&fifo);
}

// The receive path finds a transaction and queues into it under the list mutex while
// the worker scans timers (list mutex, then FIFO mutex) and runs the events of a
// snapshot without any list mutex.
TEST(FifoStress, ReceivePathAndWorkerShareTheTransactions) {
    using namespace sipc_test;
    QuietTraces quiet;
    LineState lines;
    TxHarness h;
    constexpr int kTransactions = 20;
    std::vector<MessageText> requests;
    for (int i = 0; i < kTransactions; ++i) {
        MessageText request = requestText("OPTIONS", "z9hG4bKstress" + std::to_string(i));
        requests.push_back(request);
        sipc_transaction_record* tr = h.receive(request);
        ASSERT_NE(tr, nullptr);
        h.respond(tr, request, 200);
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!done) {
            sipc_fire_nist_timers(h.context);
            sipc_run_nist_events(h.context);
            int sec = 0;
            int usec = 0;
            sipc_next_timer_delay(h.context, &sec, &usec);
        }
        sipc_run_nist_events(h.context);
    });
    for (int round = 0; round < 50; ++round) {
        for (const MessageText& request : requests) {
            const std::string bytes = request.text();
            sipc_event_record* event = sipc_event_from_text(bytes.data(), bytes.size());
            EXPECT_EQ(sipc_context_route_event(h.context, event), 0);
        }
    }
    done = true;
    worker.join();
    // Every repetition was answered again.
    EXPECT_EQ(lines.counter(24), 50u * kTransactions);
    EXPECT_EQ(h.sent.size(), 51u * kTransactions);
}

}  // namespace
