// Fuzz target: any datagram printed as a TR-069 record gives printable lines only.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cwmp/record.h"
#include "cwmp/record_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    unsigned char record[cwmp::kRecordSize] = {};
    std::memcpy(record, data, size < sizeof record ? size : sizeof record);
    for (const char c : cwmp::recordText(record)) {
        if (c != '\n' && (c < 0x20 || c > 0x7e)) __builtin_trap();
    }
    return 0;
}
