// Fuzz target: parses the input as a URI; a URI that parses is formatted, copied and
// formatted again, and the two texts must agree.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "header_values.h"
#include "sipcore/alloc.h"
#include "sipcore/url.h"

// Traces go to standard output (the debug word's default): keep them off the fuzzer's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return std::freopen("/dev/null", "w", stdout) != nullptr ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzzText(data, size);
    sipc_url url;
    sipc_url_reset(&url);
    if (sipc_url_parse_text(&url, text.c_str()) == 0) {
        char* out = nullptr;
        if (sipc_url_format(&url, &out) == 0) {
            sipc_url copy;
            sipc_url_reset(&copy);
            if (sipc_url_copy(&url, &copy) == 0) {
                char* again = nullptr;
                if (sipc_url_format(&copy, &again) == 0 && std::strcmp(out, again) != 0)
                    std::abort();
                sipc_mem_release(again);
                sipc_url_clear(&copy);
            }
            sipc_mem_release(out);
        }
    }
    sipc_url_clear(&url);
    std::string escaped = text;
    sipc_url_unescape(escaped.data());
    return 0;
}
