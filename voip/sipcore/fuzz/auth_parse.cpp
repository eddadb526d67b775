// Fuzz target: parses the input as credentials, a challenge and a confirmation; what
// parses is formatted and copied.
#include <cstdio>
#include "header_values.h"
#include "sipcore/alloc.h"
#include "sipcore/auth.h"

// Traces go to standard output (the debug word's default): keep them off the fuzzer's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return std::freopen("/dev/null", "w", stdout) != nullptr ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The text ends at the first zero byte of the input, because fuzzText goes through a C string:
    // the bytes "ab\0cd" are parsed as "ab".
    std::string text = fuzzText(data, size);
    char* out = nullptr;

    // The three blocks are independent: each gives the same text to another parser, whether or not
    // the one before accepted it. The record is destroyed on the refused path too, so a partly
    // filled record is also torn down.
    sipc_authorization_record* credentials = nullptr;
    if (authorization_init(&credentials) == 0) {
        if (sipc_authorization_parse_text(credentials, text.c_str()) == 0) {
            if (sipc_authorization_format(credentials, &out) == 0) sipc_mem_release(out);
            sipc_authorization_record* copy = nullptr;
            // The copy is destroyed while the original is still alive, so a member shared by both
            // would show up as a double release.
            if (sipc_authorization_copy(credentials, &copy) == 0) sipc_authorization_destroy(copy);
        }
        sipc_authorization_destroy(credentials);
    }
    sipc_www_authenticate_record* challenge = nullptr;
    if (sipc_www_authenticate_create(&challenge) == 0) {
        if (sipc_www_authenticate_parse_text(challenge, text.c_str()) == 0) {
            if (sipc_www_authenticate_format(challenge, &out) == 0) sipc_mem_release(out);
            sipc_www_authenticate_record* copy = nullptr;
            if (sipc_www_authenticate_copy(challenge, &copy) == 0)
                sipc_www_authenticate_destroy(copy);
        }
        sipc_www_authenticate_destroy(challenge);
    }
    sipc_authentication_info_record* info = nullptr;
    if (sipc_authentication_info_create(&info) == 0) {
        if (sipc_authentication_info_parse_text(info, text.c_str()) == 0) {
            if (sipc_authentication_info_format(info, &out) == 0) sipc_mem_release(out);
            sipc_authentication_info_record* copy = nullptr;
            if (sipc_authentication_info_copy(info, &copy) == 0)
                sipc_authentication_info_destroy(copy);
        }
        sipc_authentication_info_destroy(info);
    }
    // libFuzzer expects 0 here, also for input that no parser accepted.
    return 0;
}
