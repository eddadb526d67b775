// SIP over a byte stream: how the bytes a TCP connection has buffered are cut into whole
// messages, and how its receive buffer grows.
//
// A message is its headers up to the first CR LF CR LF, those four bytes and as many body
// bytes as its Content-Length (or compact "l") header says; without that header the body
// is empty. CR LF CR LF at the very front is a keep-alive and is dropped. The peer is
// untrusted: the length must be a plain unsigned decimal number no larger than
// SUA_TCP_MAX_BODY and the headers no longer than SUA_TCP_MAX_HEADERS, otherwise the
// stream is broken and the connection must be closed. So a connection never buffers
// more than SUA_TCP_RBUF_MAX bytes.
//
//   int room = sua_tcp_rbuf_reserve(&slot.rbuf, &slot.rbuf_size, slot.rbuf_length);
//   ... recv up to `room` bytes at slot.rbuf + slot.rbuf_length, add them ...
//   if (sua_tcp_deframe(slot.rbuf, &slot.rbuf_length, socket, host, port, deliver, user) < 0)
//       ... close the connection ...
#pragma once

#include <cstddef>

// Longest header section (start line and headers, without the blank line) accepted.
constexpr std::size_t SUA_TCP_MAX_HEADERS = 32 * 1024;
// Largest Content-Length accepted.
constexpr std::size_t SUA_TCP_MAX_BODY = 64 * 1024;
// The receive buffer: first size, growth step, and the size it never exceeds (one whole
// message of the largest kind).
constexpr int SUA_TCP_RBUF_INITIAL = 4000;
constexpr int SUA_TCP_RBUF_STEP = 1000;
constexpr int SUA_TCP_RBUF_MAX = static_cast<int>(SUA_TCP_MAX_HEADERS + 4 + SUA_TCP_MAX_BODY);

enum sua_tcp_frame_kind {
    SUA_FRAME_PARTIAL,    // not enough bytes yet
    SUA_FRAME_KEEPALIVE,  // CR LF CR LF at the front
    SUA_FRAME_MESSAGE,    // one whole message of `length` bytes at the front
    SUA_FRAME_BROKEN,     // the stream cannot be framed: close the connection
};

struct sua_tcp_frame {
    sua_tcp_frame_kind kind;
    std::size_t length;  // bytes the frame takes at the front (0 while partial or broken)
    bool has_length;     // a message: whether its headers announce the body length
    const char* reason;  // why the stream is broken, for the log; else null
};

// What stands at the front of `length` buffered bytes.
sua_tcp_frame sua_tcp_next_frame(const char* data, std::size_t length);

// Receives one framed message; the bytes are the caller's and stay valid for the call.
using sua_tcp_deliver_fn = void (*)(void* user, const char* message, std::size_t length, int socket,
                                    const char* host, int port);

// Hands every whole message at the front of the buffer to `deliver` in order, drops
// keep-alives, and moves what is left (the start of the next message) to the front.
// 0, or -1 when the stream is broken (the messages before the fault were delivered).
int sua_tcp_deframe(char* rbuf, int* rbuf_length, int socket, const char* host, int port,
                    sua_tcp_deliver_fn deliver, void* user);

// Makes room in a connection's receive buffer before a receive: a first buffer of
// SUA_TCP_RBUF_INITIAL bytes; a full one grows by SUA_TCP_RBUF_STEP (up to
// SUA_TCP_RBUF_MAX, and only while the SIP layers' heap is below its bound,
// sua_request_bound.h); an empty one larger than the first size is replaced by a fresh one
// (kept when memory runs out). The free bytes after `rbuf_length` (0 for a full buffer
// that may not grow), or -4 when memory runs out (the buffer is kept).
// Buffers come from the SIP layers' allocation hooks; release them with sipc_mem_release.
int sua_tcp_rbuf_reserve(char** rbuf, int* rbuf_size, int rbuf_length);
