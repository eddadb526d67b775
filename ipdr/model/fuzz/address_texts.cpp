// Fuzz target: IPv4, IPv6 and hexadecimal address texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ipdr/conversions.h"

// Runs one input through the IPv4, IPv6 and hexadecimal converters in turn. Whatever the input
// was, the address text written back must pass the matching validator, or the run aborts; the
// hexadecimal part has no such check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int code = 0;

    std::uint32_t address = 0;
    convIPv4AddrToInt(text.c_str(), &address, &code);
    std::string dotted;
    convIntToIPv4Addr(address, &dotted, &code);
    if (validateIPv4Addr(dotted.c_str(), &code) != 0) std::abort();  // own text is valid
    // The verdict on the raw input is ignored, since arbitrary text may rightly be refused.
    validateIPv4Addr(text.c_str(), &code);

    unsigned char bytes[17];
    convIPv6AddrToByteArray(text.c_str(), bytes, &code);
    std::string v6;
    convByteArrayToIPv6Addr(bytes, &v6);
    if (validateIPv6Addr(v6.c_str(), &code) != 0) std::abort();
    validateIPv6Addr(text.c_str(), &code);

    convHexStringToByteArray(text.c_str(), bytes);
    std::string hex;
    convByteArrayToHexString(bytes, &hex);
    return 0;
}
