// SIP over a byte stream: how the bytes a TCP connection has buffered are cut into whole
// messages, and how its receive buffer grows.
//
// A message is its headers up to the first CR LF CR LF, those four bytes and as many body
// bytes as its Content-Length (or compact "l") header says; a stream transport must carry
// that header (RFC 3261 section 20.14), so a request without it is refused and ends the
// stream, while a response without it is taken with an empty body. CR LF CR LF at the very
// front is a keep-alive and is dropped. The peer is untrusted: the length must be a plain
// unsigned decimal number, and the whole message no longer than SUA_MESSAGE_MAX (the
// largest the layer takes in on any transport); otherwise the stream is broken, the
// request that broke it is answered (400 or 513) from its header section, and the
// connection must be closed. So a connection never buffers more than SUA_TCP_RBUF_MAX
// bytes.
//
//   int room = sua_tcp_rbuf_reserve(&slot.rbuf, &slot.rbuf_size, slot.rbuf_length);
//   ... recv up to `room` bytes at slot.rbuf + slot.rbuf_length, add them ...
//   sua_tcp_frame broken;
//   if (sua_tcp_deframe(slot.rbuf, &slot.rbuf_length, socket, host, port, deliver, user,
//                       &broken) < 0)
//       ... answer broken.refusal from the first broken.length bytes, close ...
#pragma once

#include <cstddef>

#include "sipua/sua_tl.h"

// The receive buffer: first size, growth step, and the size it never exceeds (one whole
// message of the largest kind).
constexpr int SUA_TCP_RBUF_INITIAL = 4000;
constexpr int SUA_TCP_RBUF_STEP = 1000;
constexpr int SUA_TCP_RBUF_MAX = SUA_MESSAGE_MAX;

enum sua_tcp_frame_kind {
    SUA_FRAME_PARTIAL,    // not enough bytes yet
    SUA_FRAME_KEEPALIVE,  // CR LF CR LF at the front
    SUA_FRAME_MESSAGE,    // one whole message of `length` bytes at the front
    SUA_FRAME_BROKEN,     // the stream cannot be framed: close the connection
};

struct sua_tcp_frame {
    sua_tcp_frame_kind kind;
    // Bytes the frame takes at the front (0 while partial); of a broken stream, the bytes
    // of the offending message's header section that are buffered, which its answer
    // echoes.
    std::size_t length;
    bool has_length;     // a message: whether its headers announce the body length
    const char* reason;  // why the stream is broken, for the log; else null
    // A broken stream: the status and reason the message that broke it is answered with
    // (a request; nothing is answered to a response); 0 and null otherwise.
    int refusal;
    const char* refusal_reason;
};

// What stands at the front of `length` buffered bytes.
sua_tcp_frame sua_tcp_next_frame(const char* data, std::size_t length);

// Receives one framed message; the bytes are the caller's and stay valid for the call.
using sua_tcp_deliver_fn = void (*)(void* user, const char* message, std::size_t length, int socket,
                                    const char* host, int port);

// Hands every whole message at the front of the buffer to `deliver` in order, drops
// keep-alives, and moves what is left (the start of the next message) to the front.
// 0, or -1 when the stream is broken (the messages before the fault were delivered; the
// offending message stays at the front and *broken, when given, tells how to answer it).
int sua_tcp_deframe(char* rbuf, int* rbuf_length, int socket, const char* host, int port,
                    sua_tcp_deliver_fn deliver, void* user, sua_tcp_frame* broken = nullptr);

// Makes room in a connection's receive buffer before a receive: a first buffer of
// SUA_TCP_RBUF_INITIAL bytes; a full one grows by SUA_TCP_RBUF_STEP (up to
// SUA_TCP_RBUF_MAX, and only while the SIP layers' heap is below its bound,
// sua_request_bound.h); an empty one larger than the first size is replaced by a fresh one
// (kept when memory runs out). The free bytes after `rbuf_length` (0 for a full buffer
// that may not grow), or -4 when memory runs out (the buffer is kept).
// Buffers come from the SIP layers' allocation hooks; release them with sipc_mem_release.
int sua_tcp_rbuf_reserve(char** rbuf, int* rbuf_size, int rbuf_length);
