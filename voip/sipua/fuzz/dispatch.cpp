// Fuzz target: received datagrams through the layer's dispatch, the transaction machines,
// the handlers and the release passes, on a fresh layer per input. An input holds up to
// four datagrams separated by the byte 0x1e, so that requests inside dialogs are reached.
// The transport sends nothing (its send operation is replaced): no packet and no name
// lookup leaves.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_layer.h"
#include "sipua/sua.h"
#include "sipua/sua_dispatch.h"
#include "sipua/sua_events.h"
#include "sipua/sua_services.h"
#include "sipua/sua_tl.h"
#include "sipua/sua_worker.h"

namespace {

constexpr char kSeparator = '\x1e';
constexpr int kDatagrams = 4;

// The worker's work after its wait, run here on the fuzzer's thread, and the main loop's
// draining of the events.
void runMachines() {
    sua_lock_context();
    sua_run_machines();
    sua_unlock_context();
    while (sua_event* event = sua_event_fetch(0, 0)) sua_event_release(event);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sua_fuzz::setUp("sua-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (sua_init() != 0) return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0) {
        sua_quit();
        return 0;
    }
    close(pair[1]);
    sua_tl_udp.set_socket(pair[0], 0);
    sua.sua_tl = &sua_tl_udp;
    sua_set_itf_count(1);
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (int datagram = 0; datagram < kDatagrams && start <= input.size(); ++datagram) {
        std::size_t end = input.find(kSeparator, start);
        if (end == std::string::npos) end = input.size();
        sua_dispatch_incoming(input.data() + start, end - start, pair[0], "127.0.0.1", 5060);
        runMachines();
        start = end + 1;
    }
    for (int i = 0; i < 3; ++i) {
        runMachines();
        sua_fuzz::now_us += 200LL * 1000000;  // every timer and lifetime runs out
    }
    sua_quit();
    return 0;
}
