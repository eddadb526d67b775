// Incremental MD5 digest (RFC 1321), independent of the processor's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

// Digest state, held by the caller.
struct sipc_md5_state {
    std::uint32_t state[4];   // chaining words A, B, C, D
    std::uint32_t count[2];   // message length in bits, low word first
    std::uint8_t buffer[64];  // input not yet processed
};

// Starts a digest: initial chaining words, bit count 0.
void sipc_md5_start(sipc_md5_state* ctx);

// Adds `length` bytes to the digest; may be called any number of times.
void sipc_md5_feed(sipc_md5_state* ctx, const void* bytes, std::size_t length);

// Pads, writes the 16-byte digest and clears the whole state to zero bytes.
void sipc_md5_finish(std::uint8_t digest[16], sipc_md5_state* ctx);
