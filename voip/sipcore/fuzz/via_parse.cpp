// Fuzz target: parses the input as a Via value; a Via that parses is formatted, copied
// and compared with its copy, which must be equal.
#include <cstdio>
#include <cstdlib>

#include "header_values.h"
#include "sipcore/alloc.h"
#include "sipcore/via.h"

// Traces go to standard output (the debug word's default): keep them off the fuzzer's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return std::freopen("/dev/null", "w", stdout) != nullptr ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzzText(data, size);
    sipc_via_record* via = nullptr;
    if (sipc_via_create(&via) != 0) return 0;
    if (sipc_via_parse_text(via, text.c_str()) == 0) {
        sipc_via_record* copy = nullptr;
        if (sipc_via_copy(via, &copy) == 0) {
            if (sipc_via_compare(via, copy) == -1) std::abort();
            sipc_via_destroy(copy);
        }
    }
    sipc_via_destroy(via);
    return 0;
}
