// Fuzz target: UUID texts to bytes and back, and the document identifier check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ipdr/conversions.h"

// Converts the input to UUID bytes and checks it as a document identifier, aborting if only one of
// the two accepts it. An accepted text must also survive the way back from its bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int code = 0;
    unsigned char bytes[16] = {};
    const int converted = convUUIDToByteArray(text.c_str(), bytes, &code);
    const int valid = validateDocID(text.c_str(), &code);
    if ((converted == 0) != (valid == 0)) std::abort();
    if (converted == 0) {
        std::string back;
        convByteArrayToUUID(bytes, &back, &code);
        // Bytes do not keep letter case, so "AB" returns as "ab" and the comparison needs the
        // lower-case input.
        std::string lower;
        convToLowerCase(text.c_str(), &lower);
        if (back != lower) std::abort();
    }
    return 0;
}
