// Fuzz target: the ISO 8601 time text readers, and the writers on the values they give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ipdr/conversions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int code = 0;

    std::int64_t ms = 0;
    if (convTimeToLong(text.c_str(), &ms, &code) == 0 && ms >= 0 && ms < 253402300800000) {
        // A value read back from its own text is the same value.
        std::string written;
        convLongToTime(ms, &written, &code);
        std::int64_t again = -1;
        if (convTimeToLong(written.c_str(), &again, &code) != 0 || again != ms) std::abort();
    }
    std::int64_t us = 0;
    convMicroTimeToLong(text.c_str(), &us, &code);
    convDateTimeToLong(text.c_str(), &ms, &code);
    std::int32_t seconds = 0;
    convDateTimeToInt(text.c_str(), &seconds, &code);

    // The writers on arbitrary values, including the extremes.
    std::int64_t value = 0;
    std::memcpy(&value, data, size < sizeof value ? size : sizeof value);
    std::string out;
    convLongToTime(value, &out, &code);
    convLongMicroToTime(value, &out, &code);
    convIntToDateTime(static_cast<std::int32_t>(value), &out, &code);
    convIntMilliToDateTime(static_cast<std::int32_t>(value), &out, &code);
    convLongToTimeNow(value, &out, static_cast<std::int32_t>(value >> 32), &code);
    return 0;
}
