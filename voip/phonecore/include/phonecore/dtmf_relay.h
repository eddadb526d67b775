// The "application/dtmf-relay" body of an INFO: one key and its duration.
#pragma once

#include <cstddef>

namespace phonecore {

// The key a body relays: the voice library's event (0-9 the digits, 10 '*', 11 '#') and
// the duration in milliseconds. False for a body that relays no key. Field names and
// values are read without regard to case or blanks.
bool relayedKey(const char* body, std::size_t length, int* event, int* duration);

}  // namespace phonecore
