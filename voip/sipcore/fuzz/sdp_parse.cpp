// Fuzz target of the SDP reader: what is read must write, read back to the same record and
// survive both rewrites.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/sdp_message.h"
#include "sipcore/sdp_negotiation.h"
#include "sipcore/trace.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

char* write(const sdp_message_record* sdp) {
    char* text = nullptr;
    check(sdp_message_to_str(sdp, &text) == 0);
    return text;
}

}  // namespace

// The reader's two diagnostics are traces, dropped here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static constexpr sipc_trace_handler kDropped{nullptr, nullptr};
    sipc_trace_set_handler(&kDropped);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sdp_message_record* sdp = nullptr;
    if (sdp_message_create(&sdp) != 0) return 0;
    if (sdp_message_parse_buffer(sdp, reinterpret_cast<const char*>(data), size) != 0) {
        sdp_message_destroy(sdp);
        return 0;
    }
    char* first = write(sdp);
    sdp_message_record* again = nullptr;
    check(sdp_message_create(&again) == 0);
    check(sdp_message_parse_text(again, first) == 0);
    char* second = write(again);
    check(std::strcmp(first, second) == 0);

    // The rewrites work on whatever was read, media or none.
    int pick = size > 0 ? data[size - 1] : 0;
    check(sipc_negotiation_sdp_message_put_on_hold(again, pick % 4) == 0);
    check(sipc_negotiation_sdp_message_put_on_fax(sdp, pick & 1 ? 5004 : 0, pick & 2) == 0 ||
          sdp->media.count == 0);
    sipc_mem_release(write(sdp));
    sipc_mem_release(write(again));

    sipc_mem_release(first);
    sipc_mem_release(second);
    sdp_message_destroy(again);
    sdp_message_destroy(sdp);
    return 0;
}
