// Control entry points of the stand-in: start afresh, queue a command line.
#include <cstring>

#include "runtime.h"
#include "voicesim.h"

extern "C" {

int voicesim_reset(void) {
    voicesim::Runtime::instance().reset();
    return 0;
}

int voicesim_command(const char* line, char* error, size_t error_size) {
    std::string message;
    if (!line) {
        message = "no line";
    } else {
        voicesim::Runtime& runtime = voicesim::Runtime::instance();
        const auto lock = runtime.enter();
        message = runtime.command(line);
    }
    // On success the message is empty, so the buffer becomes an empty string. One byte is kept for
    // the terminator: with error_size 4, "no line" is cut to "no " and its NUL, yet the call still
    // returns -1.
    if (error && error_size > 0) {
        const std::size_t n = std::min(message.size(), error_size - 1);
        std::memcpy(error, message.data(), n);
        error[n] = '\0';
    }
    return message.empty() ? 0 : -1;
}

}  // extern "C"
