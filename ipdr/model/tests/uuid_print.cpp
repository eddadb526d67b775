// Test helper: prints getUUID texts, one per line (one, or as many as the argument says).
#include <cstdio>
#include <cstdlib>

#include "ipdr/uuid.h"

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
    for (long i = 0; i < count; ++i) {
        char text[37] = {};
        int code = 0;
        getUUID(text, &code);
        std::printf("%s\n", text);
    }
    return 0;
}
