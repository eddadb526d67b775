// Dump lines of a plug-in's dump callback.
#include "mib_dump.h"

#include <cstdarg>
#include <cstdio>

namespace omci_plugin {

// Writes straight to standard output and never asks for the log level. dumpSecret takes only a
// label, so a secret's text and length cannot reach the output through it.
void dumpLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
}

void dumpSecret(const char* label) {
    dumpLine("%s%s", label, kSecretMask);
}

void dumpBytes(const char* label, const char* field, std::size_t count) {
    std::printf("%s0x", label);
    for (std::size_t i = 0; i < count; ++i) {
        // The cast stops a byte such as 0xFF from being sign-extended and printed as ffffffff.
        std::printf("%02x", static_cast<unsigned char>(field[i]));
    }
    std::putchar('\n');
}

}  // namespace omci_plugin
