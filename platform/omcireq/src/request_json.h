// One OMCI request decoded into a JSON object for the stand-in's journal.
#pragma once

#include <cstdint>
#include <string>

namespace omcireq {

// {"message":..,"state":..,"alarm":..,"class":..,"chid":..,"extra":{..}}: the request's
// fields read big-endian (32-bit words at 0, 4, 8 and 20, the 16-bit line at 24), and every
// run of other non-zero bytes as "<offset>":"<hex>". `request` holds OMCIREQ_REQUEST_SIZE
// bytes.
std::string requestJson(const uint8_t* request);

}  // namespace omcireq
