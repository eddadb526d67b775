// Fuzz target: parses the input as a SIP message; a message that parses is serialized,
// copied and parsed again, and every record is destroyed (leaks are findings).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sipcore/alloc.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipcore/serializer.h"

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
            // What the serializer writes must parse again.
            if (sipc_message_parse_text(again, out, length) != 0) std::abort();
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
