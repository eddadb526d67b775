// Stand-in for the OMCI request library: each request journaled as the library's
// stand-in journals it, to OMCIREQ_JOURNAL.
#include <cstdio>
#include <cstdlib>

#include "onu/big_endian.h"

extern "C" __attribute__((weak)) int omci_SendCmdAndGet(void* request) {
    const auto* bytes = static_cast<const uint8_t*>(request);
    const char* path = std::getenv("OMCIREQ_JOURNAL");
    if (path == nullptr || bytes == nullptr) return 0;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file,
                     "{\"request\":{\"message\":%u,\"state\":%u,\"alarm\":%u,\"class\":%u,"
                     "\"chid\":%u,\"extra\":{}},\"result\":0}\n",
                     onu::loadBigEndian(bytes, 4), onu::loadBigEndian(bytes + 4, 4),
                     onu::loadBigEndian(bytes + 8, 4), onu::loadBigEndian(bytes + 20, 4),
                     onu::loadBigEndian(bytes + 24, 2));
        std::fclose(file);
    }
    return 0;
}
