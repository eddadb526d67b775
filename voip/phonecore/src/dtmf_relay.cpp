// The key of a "application/dtmf-relay" INFO body.
#include "phonecore/dtmf_relay.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "phonecore/in_dialog.h"
#include "sipcore/alloc.h"

namespace phonecore {

namespace {

// The voice library's event numbers of the keys that are not digits.
struct KeyEvent {
    char key;
    int event;
};
constexpr KeyEvent kKeyEvents[] = {{'*', 10}, {'#', 11}};

// The event of a relayed signal; -1 for a signal that is no key.
int keyEvent(const char* signal) {
    if (std::strlen(signal) != 1) return -1;
    if (std::isdigit(static_cast<unsigned char>(signal[0]))) return signal[0] - '0';
    for (const KeyEvent& key : kKeyEvents)
        if (key.key == signal[0]) return key.event;
    return -1;
}

}  // namespace

bool relayedKey(const char* body, std::size_t length, int* event, int* duration) {
    // The body as a text of its own: it need not end with a NUL.
    const std::string text(body, length);
    char* normal = tessivo_dtmf_relay_normalize(text.c_str());
    if (normal == nullptr) return false;
    char signal[12] = {};
    char time[12] = {};
    std::sscanf(normal, "signal=%11s\r\nduration=%11s\r\n", signal, time);
    sipc_mem_release(normal);
    *event = keyEvent(signal);
    *duration = static_cast<int>(std::strtol(time, nullptr, 10));
    return *event >= 0;
}

}  // namespace phonecore

char* tessivo_dtmf_relay_normalize(const char* text) {
    if (text == nullptr) return nullptr;
    auto* copy = static_cast<char*>(sipc_mem_alloc(std::strlen(text) + 1));
    if (copy == nullptr) return nullptr;
    char* out = copy;
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in == ' ') continue;
        *out++ = static_cast<char>(std::tolower(static_cast<unsigned char>(*in)));
    }
    *out = '\0';
    return copy;
}
