// OMCI request decoding: named fields big-endian, the rest as runs of non-zero bytes.
#include "request_json.h"

#include <cstdio>

#include "omcireq.h"
#include "onu/big_endian.h"

namespace omcireq {
namespace {

// Turns a request buffer into one JSON object in two passes, both driven by kFields. The first
// prints the named fields in table order; the second collects non-zero bytes into hex runs, using
// fieldAt to leave out bytes already printed.
struct Field {
    const char* name;
    int offset;
    int width;  // bytes
};

// The alarm request as the phone core fills it.
constexpr Field kFields[] = {
    {"message", 0, 4}, {"state", 4, 4}, {"alarm", 8, 4}, {"class", 20, 4}, {"chid", 24, 2},
};

const Field* fieldAt(int offset) {
    for (const Field& f : kFields) {
        if (offset >= f.offset && offset < f.offset + f.width) return &f;
    }
    return nullptr;
}

}  // namespace

std::string requestJson(const uint8_t* request) {
    std::string json = "{";
    // The longest named entry, "message" with 4294967295, takes 21 characters and the terminator.
    char text[32];
    for (const Field& f : kFields) {
        const uint32_t value =
            onu::loadBigEndian(request + f.offset, static_cast<std::size_t>(f.width));
        std::snprintf(text, sizeof text, "\"%s\":%u,", f.name, static_cast<unsigned>(value));
        json += text;
    }
    json += "\"extra\":{";
    bool first = true;
    // The header has no step: either the skip below or the inner loop advances `at`, and the inner
    // loop takes at least one byte.
    for (int at = 0; at < OMCIREQ_REQUEST_SIZE;) {
        if (request[at] == 0 || fieldAt(at)) {
            ++at;
            continue;
        }
        std::snprintf(text, sizeof text, "%s\"%d\":\"", first ? "" : ",", at);
        json += text;
        first = false;
        for (; at < OMCIREQ_REQUEST_SIZE && request[at] != 0 && !fieldAt(at); ++at) {
            std::snprintf(text, sizeof text, "%02x", request[at]);
            json += text;
        }
        json += '"';
    }
    return json + "}}";
}

}  // namespace omcireq
