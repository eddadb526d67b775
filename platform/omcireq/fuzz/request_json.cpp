// Fuzz target: decoding any 240 bytes as an OMCI request gives one JSON line.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "omcireq.h"
#include "request_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t request[OMCIREQ_REQUEST_SIZE] = {};
    std::memcpy(request, data, size < sizeof request ? size : sizeof request);
    const std::string json = omcireq::requestJson(request);
    if (json.find('\n') != std::string::npos) __builtin_trap();
    return 0;
}
