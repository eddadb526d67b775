// Fuzz target: a TCP byte stream cut into pieces. The first byte of the input seeds the
// piece sizes; the rest is the stream. Each piece is added to a connection's receive
// buffer as a receive would add it, and the buffer is framed. Whatever the cuts, the
// messages delivered (and where the stream breaks) must be those of framing the whole
// stream at once, each message a piece of the stream in order, and the buffer bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "callmgr/debug_mask.h"
#include "callmgr/log_writer.h"
#include "sipcore/alloc.h"
#include "sipua/sua_tcp_framing.h"

namespace {

struct Stream {
    std::vector<std::string> messages;
};

void keep(void* user, const char* message, std::size_t length, int, const char*, int) {
    static_cast<Stream*>(user)->messages.emplace_back(message, length);
}

void check(bool condition) {
    if (!condition) std::abort();
}

// Frames the whole stream at once; whether it broke.
bool frameWhole(const std::string& stream, Stream* out) {
    std::size_t at = 0;
    while (at < stream.size()) {
        const sua_tcp_frame frame = sua_tcp_next_frame(stream.data() + at, stream.size() - at);
        if (frame.kind == SUA_FRAME_BROKEN) return true;
        if (frame.kind == SUA_FRAME_PARTIAL) break;
        check(frame.length > 0 && frame.length <= stream.size() - at);
        if (frame.kind == SUA_FRAME_MESSAGE)
            out->messages.push_back(stream.substr(at, frame.length));
        at += frame.length;
    }
    return false;
}

// Frames the stream piece by piece through a receive buffer; whether it broke.
bool framePieces(const std::string& stream, unsigned seed, Stream* out) {
    char* rbuf = nullptr;
    int size = 0;
    int length = 0;
    std::size_t at = 0;
    bool broken = false;
    while (at < stream.size() && !broken) {
        const int room = sua_tcp_rbuf_reserve(&rbuf, &size, length);
        check(room > 0);
        check(size <= SUA_TCP_RBUF_MAX);
        seed = seed * 1103515245u + 12345u;
        std::size_t piece = 1 + (seed >> 16) % 1500;
        if (piece > static_cast<std::size_t>(room)) piece = static_cast<std::size_t>(room);
        if (piece > stream.size() - at) piece = stream.size() - at;
        std::memcpy(rbuf + length, stream.data() + at, piece);
        length += static_cast<int>(piece);
        at += piece;
        broken = sua_tcp_deframe(rbuf, &length, 3, "192.0.2.7", 5060, keep, out) != 0;
        check(length >= 0 && length <= size);
    }
    sipc_mem_release(rbuf);
    return broken;
}

}  // namespace

// Traces go nowhere: the log writer is off and the console bit is clear.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QLX_LOG_ONOFF", "0", 1);
    callmgr::processLog().applyEnvironment();
    qlx_debug_mask = 7;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    Stream whole;
    Stream pieces;
    const bool wholeBroke = frameWhole(stream, &whole);
    const bool piecesBroke = framePieces(stream, data[0], &pieces);
    check(wholeBroke == piecesBroke);
    check(whole.messages == pieces.messages);
    std::size_t searched = 0;
    for (const std::string& message : pieces.messages) {
        check(message.size() <= static_cast<std::size_t>(SUA_TCP_RBUF_MAX));
        const std::size_t found = stream.find(message, searched);
        check(found != std::string::npos);
        searched = found + message.size();
    }
    return 0;
}
