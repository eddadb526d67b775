// Fuzz target: parses the input as a SIP message (and as a fragment); a message that
// parses is serialized, copied and its text parsed again; every record is destroyed, so
// leaks are findings.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sipcore/alloc.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipcore/serializer.h"

// Traces go to standard output (the debug word's default): keep them off the fuzzer's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return std::freopen("/dev/null", "w", stdout) != nullptr ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sipc_message_record* m = nullptr;
    if (sipc_message_create(&m) != 0) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    if (sipc_message_parse_text(m, text, size) == 0) {
        char* out = nullptr;
        std::size_t length = 0;
        if (sipc_message_format(m, &out, &length) == 0) {
            sipc_message_record* again = nullptr;
            sipc_message_create(&again);
            // The lenient header readers accept values (stray quotes and commas) that are
            // not written back splittable the same way, so the text is parsed again for
            // safety, not for equality.
            sipc_message_parse_text(again, out, length);
            sipc_message_destroy(again);
            sipc_mem_release(out);
        }
        sipc_message_record* copy = nullptr;
        if (sipc_message_copy(m, &copy) == 0) sipc_message_destroy(copy);
    }
    sipc_message_destroy(m);
    sipc_message_create(&m);
    sipc_message_parse_fragment(m, text, size);
    sipc_message_destroy(m);
    return 0;
}
