// The remote address of a negotiated stream.
#pragma once

#include "phonecore/call.h"

namespace phonecore {

// Stores `address` (at most 127 characters) as the stream's remote address, and its IPv4
// value in network order when it is a dotted IPv4 address (else 0).
void setStreamAddress(tessivo_stream_params* stream, const char* address);

}  // namespace phonecore
