// The remote address of a negotiated stream.
#include "stream_address.h"

#include <arpa/inet.h>
#include <string.h>

namespace phonecore {

void setStreamAddress(tessivo_stream_params* stream, const char* address) {
    const char* text = address ? address : "";
    strncpy(stream->remote_addr, text, sizeof stream->remote_addr - 1);
    // strncpy writes no terminator when the text fills the available length.
    stream->remote_addr[sizeof stream->remote_addr - 1] = '\0';
    in_addr ipv4{};
    // Parses the stored copy, so a null address, stored as an empty text, gives 0.
    stream->remote_ip = inet_pton(AF_INET, stream->remote_addr, &ipv4) == 1 ? ipv4.s_addr : 0;
}

}  // namespace phonecore
