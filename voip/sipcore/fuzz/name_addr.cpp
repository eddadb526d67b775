// Fuzz target: parses the input as a name-address (and as a Contact), formats, copies
// and compares what parses.
#include "sipcore/name_addr.h"
#include <cstdio>
#include "header_values.h"
#include "sipcore/alloc.h"

// Traces go to standard output (the debug word's default): keep them off the fuzzer's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return std::freopen("/dev/null", "w", stdout) != nullptr ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzzText(data, size);
    sipc_name_addr* record = nullptr;
    if (sipc_contact_create(&record) != 0) return 0;
    if (sipc_contact_parse_text(record, text.c_str()) == 0) {
        char* out = nullptr;
        if (sipc_contact_format(record, &out) == 0) sipc_mem_release(out);
        sipc_name_addr* copy = nullptr;
        if (sipc_name_addr_copy(record, &copy) == 0) {
            sipc_name_addr_compare(record, copy);
            sipc_name_addr_same_tag(record, copy);
            sipc_name_addr_destroy(copy);
        }
    }
    sipc_contact_destroy(record);
    return 0;
}
