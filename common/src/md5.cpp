// MD5 digest (RFC 1321): blocks read and lengths written as little-endian words byte by
// byte, so the digest is the same on big- and little-endian processors.
#include "onu/md5.h"

#include <cstring>

namespace {

// Computes an MD5 digest incrementally over a caller-owned context that holds the four state
// words, the bit count and a buffer for a partial block. A message goes through sipc_md5_start,
// then sipc_md5_feed with pieces of whatever size, then sipc_md5_finish. Feeding passes full
// 64-byte blocks to transform and keeps the remainder in the buffer. Finishing feeds the padding
// and length through the same path, so the last block needs no code of its own.
constexpr std::uint32_t kInit[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// Per-step additive constants: floor(abs(sin(i + 1)) * 2^32).
constexpr std::uint32_t kSine[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u,
    0xfd469501u, 0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u,
    0xa679438eu, 0x49b40821u, 0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du,
    0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u, 0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au, 0xfffa3942u, 0x8771f681u, 0x6d9d6122u,
    0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u, 0x289b7ec6u, 0xeaa127fau,
    0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u, 0xf4292244u,
    0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu,
    0xeb86d391u};

// Rotation amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Needs n from 1 to 31, since a shift by 32 would be undefined; the amounts in kShift run from 4
// to 23.
std::uint32_t rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

std::uint32_t loadLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void storeLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// One 64-byte block through the four rounds.
void transform(std::uint32_t state[4], const std::uint8_t block[64]) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = loadLe32(block + 4 * i);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        // Each round of 16 steps has its own mixing function f and its own order g of reading the
        // words; in round two, i = 16 gives g = 81 % 16 = 1, then 6, then 11.
        switch (i / 16) {
            case 0:
                f = (b & c) | (~b & d);
                g = i;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                g = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
                break;
        }
        const std::uint32_t next = b + rotl(a + f + kSine[i] + x[g], kShift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the earlier state, not stored over it, which chains each
    // block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void sipc_md5_start(sipc_md5_state* ctx) {
    std::memcpy(ctx->state, kInit, sizeof kInit);
    ctx->count[0] = 0;
    ctx->count[1] = 0;
}

void sipc_md5_feed(sipc_md5_state* ctx, const void* bytes, std::size_t length) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    // The low count word is enough here: bits 3 to 8 of the bit count are the byte count modulo
    // 64.
    std::size_t used = (ctx->count[0] >> 3) & 0x3F;

    // Advance the 64-bit bit count (two words, low first) by length * 8.
    const std::uint64_t bits = (std::uint64_t{ctx->count[1]} << 32 | ctx->count[0]) +
                               (static_cast<std::uint64_t>(length) << 3);
    ctx->count[0] = static_cast<std::uint32_t>(bits);
    ctx->count[1] = static_cast<std::uint32_t>(bits >> 32);

    // A partly filled buffer has to be completed first to keep the bytes in order. With 60 bytes
    // held and 10 arriving, 4 complete the block and 6 end up at the buffer's start.
    if (used != 0) {
        const std::size_t room = 64 - used;
        if (length < room) {
            std::memcpy(ctx->buffer + used, in, length);
            return;
        }
        std::memcpy(ctx->buffer + used, in, room);
        transform(ctx->state, ctx->buffer);
        in += room;
        length -= room;
    }
    for (; length >= 64; in += 64, length -= 64) transform(ctx->state, in);
    if (length != 0) std::memcpy(ctx->buffer, in, length);
}

void sipc_md5_finish(std::uint8_t digest[16], sipc_md5_state* ctx) {
    std::uint8_t bitCount[8];
    // The length is saved before padding, because feeding the padding advances the count too.
    storeLe32(bitCount, ctx->count[0]);
    storeLe32(bitCount + 4, ctx->count[1]);

    // 0x80, zeros up to 56 bytes modulo 64, then the bit count.
    static constexpr std::uint8_t kPadding[64] = {0x80};
    const std::size_t used = (ctx->count[0] >> 3) & 0x3F;
    // Leaves exactly 8 bytes of a block for the length: 3 bytes used take 53 of padding (3 + 53 +
    // 8 = 64), while 60 used take 60 and spill into a second block (128).
    const std::size_t padLength = used < 56 ? 56 - used : 120 - used;
    sipc_md5_feed(ctx, kPadding, padLength);
    sipc_md5_feed(ctx, bitCount, 8);

    for (int i = 0; i < 4; ++i) storeLe32(digest + 4 * i, ctx->state[i]);
    // Wipes the state as well, so the context needs sipc_md5_start before another message.
    std::memset(ctx, 0, sizeof *ctx);
}
