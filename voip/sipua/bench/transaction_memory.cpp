// Memory of live server transactions: the heap one OPTIONS transaction holds while it
// waits out Timer J after its 200, measured over 1000 of them, and whether everything
// comes back once they have ended.
//
//   build/release/voip/sipua/sipua_transaction_memory [count]
//
// The layer runs in a temporary root on a virtual clock (so that no timer ends a
// transaction while it is counted), with its own allocator: the figures are the bytes
// the SIP layers hold through their allocation hooks (sipc_mem_in_use, the usable size of
// each block) and the C library's count of its heap in use (mallinfo2: every allocation
// of the process, with the C library's own overhead). A peer on the loopback sends the
// OPTIONS; each is answered with 200 and the Allow and Accept headers, as the phone core
// answers it. Traces are off; the layer's bounds on live transactions are lifted.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "../tests/sua_exchange.h"
#include "../tests/sua_test_support.h"
#include "callmgr/debug_mask.h"
#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/transaction.h"
#include "sipua/sua_message_api.h"
#include "sipua/sua_request_bound.h"

namespace {

long long layersInUse() {
    return static_cast<long long>(sipc_mem_in_use());
}

long long mallocInUse() {
    return static_cast<long long>(mallinfo2().uordblks);
}

int nistCount(int state) {
    sua_test::Locked lock;
    int count = 0;
    for (const sipc_list_node* node = sua.sipc->nist_list.first; node != nullptr; node = node->next)
        if (state < 0 || static_cast<const sipc_transaction_record*>(node->element)->state == state)
            ++count;
    return count;
}

void answer(int tid) {
    sua_test::Locked lock;
    sipc_message_record* response = nullptr;
    if (sua_options_make_answer(tid, 200, &response) != 0 || response == nullptr) return;
    sipc_message_add_allow(response,
                           "INVITE, ACK, OPTIONS, BYE, CANCEL, UPDATE, INFO, SUBSCRIBE, NOTIFY, "
                           "MESSAGE, PRACK, REFER");
    sipc_message_add_header(response, "Allow-Events",
                            "dialog, message-summary, refer, reg, ua-profile");
    sipc_message_add_accept(response, "application/sdp");
    if (sua_options_post_answer(tid, 200, response) != 0) std::fprintf(stderr, "answer failed\n");
}

// Sends `count` OPTIONS in batches the socket takes whole, answering each.
bool runOptions(sua_test::Layer& layer, sua_test::Peer& peer, int first, int count) {
    constexpr int kBatch = 50;
    for (int sent = 0; sent < count;) {
        const int batch = std::min(kBatch, count - sent);
        for (int i = 0; i < batch; ++i)
            peer.send(sua_exchange::requestText(
                          "OPTIONS", "mem-" + std::to_string(first + sent + i), 1, peer.hostPort()),
                      layer.port());
        for (int i = 0; i < batch; ++i) {
            sua_event* event = sua_test::waitEvent(SUA_MESSAGE_NEW, std::chrono::seconds(10));
            if (event == nullptr) return false;
            answer(event->tid);
            sua_event_release(event);
        }
        while (peer.receive(std::chrono::milliseconds(0))) {
        }
        sent += batch;
    }
    return true;
}

bool waitCompleted(int wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (nistCount(NIST_COMPLETED) >= wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool waitNone() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            sua_test::Locked lock;
            if (sua.sipc->nist_list.count == 0 && sua.transactions.count == 0) return true;
        }
        sua_test::advanceSeconds(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s [count]\n", argv[0]);
        return 2;
    }
    {
        sua_test::Layer layer(true);
        qlx_debug_mask = 0;  // neither console nor log file
        layer.listen();
        // Far more live transactions than the unit takes in: the bounds are lifted.
        sua_testing::setRequestBounds(
            {.non_invite_transactions = 1 << 20, .lone_transactions = 1 << 20});
        sua_test::Peer peer;
        constexpr int kWarmUp = 20;
        if (!runOptions(layer, peer, 0, kWarmUp) || !waitCompleted(kWarmUp)) {
            std::fprintf(stderr, "warm-up failed\n");
            return 1;
        }
        const long long hooksBefore = layersInUse();
        const long long mallocBefore = mallocInUse();
        if (!runOptions(layer, peer, kWarmUp, count) || !waitCompleted(kWarmUp + count)) {
            std::fprintf(stderr, "the transactions did not all complete\n");
            return 1;
        }
        // Let the worker finish the pass that sent the last answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long long hooksLive = layersInUse() - hooksBefore;
        const long long mallocLive = mallocInUse() - mallocBefore;
        std::printf("%d live OPTIONS transactions (answered, waiting for Timer J):\n", count);
        std::printf(
            "  held by the SIP layers (their allocator's count): %lld bytes, %lld per "
            "transaction\n",
            hooksLive, hooksLive / count);
        std::printf("  C library heap in use (all allocations): %lld bytes, %lld per transaction\n",
                    mallocLive, mallocLive / count);
        if (!waitNone()) {
            std::fprintf(stderr, "the transactions did not end\n");
            return 1;
        }
        std::printf("  once they have ended: %lld bytes more than before them (SIP layers)\n",
                    layersInUse() - hooksBefore);
    }
    return 0;
}
