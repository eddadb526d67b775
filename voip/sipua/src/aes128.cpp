// AES-128 encryption: key expansion and the ten rounds, byte-oriented so that nothing
// depends on the host's byte order.
#include "sipua/aes128.h"

#include <array>
#include <cstring>

namespace {

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t xtime(std::uint8_t a) {
    return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1b : 0x00));
}

constexpr std::uint8_t rotateLeft(std::uint8_t value, int bits) {
    return static_cast<std::uint8_t>((value << bits) | (value >> (8 - bits)));
}

// The substitution box: the multiplicative inverse followed by the affine transform,
// computed once at compile time instead of copied as a table. The inverses come from the
// powers of the generator 3: the inverse of 3^i is 3^(255 - i).
constexpr std::array<std::uint8_t, 256> makeSbox() {
    std::array<std::uint8_t, 256> power{};
    std::array<std::uint8_t, 256> logarithm{};
    std::uint8_t value = 1;
    for (int i = 0; i < 255; ++i) {
        power[i] = value;
        logarithm[value] = static_cast<std::uint8_t>(i);
        value = static_cast<std::uint8_t>(value ^ xtime(value));  // times 3
    }
    std::array<std::uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t inverse = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
        box[x] =
            static_cast<std::uint8_t>(inverse ^ rotateLeft(inverse, 1) ^ rotateLeft(inverse, 2) ^
                                      rotateLeft(inverse, 3) ^ rotateLeft(inverse, 4) ^ 0x63);
    }
    return box;
}

constexpr std::array<std::uint8_t, 256> kSbox = makeSbox();
static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xed, "substitution box");

aes128_key_schedule g_schedule{};

void addRoundKey(std::uint8_t state[16], const std::uint8_t* key) {
    for (int i = 0; i < 16; ++i) state[i] ^= key[i];
}

void subBytes(std::uint8_t state[16]) {
    for (int i = 0; i < 16; ++i) state[i] = kSbox[state[i]];
}

// The state is column-major: byte 4c + r is row r of column c.
void shiftRows(std::uint8_t state[16]) {
    std::uint8_t shifted[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            shifted[4 * column + row] = state[4 * ((column + row) % 4) + row];
    std::memcpy(state, shifted, sizeof shifted);
}

void mixColumns(std::uint8_t state[16]) {
    for (int column = 0; column < 4; ++column) {
        std::uint8_t* c = state + 4 * column;
        const std::uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
        const std::uint8_t all = a0 ^ a1 ^ a2 ^ a3;
        c[0] ^= all ^ xtime(a0 ^ a1);
        c[1] ^= all ^ xtime(a1 ^ a2);
        c[2] ^= all ^ xtime(a2 ^ a3);
        c[3] ^= all ^ xtime(a3 ^ a0);
    }
}

}  // namespace

void aes128_expand_key(aes128_key_schedule* schedule, const std::uint8_t key[AES128_KEY_BYTES]) {
    std::uint8_t* words = schedule->round_key;
    std::memcpy(words, key, AES128_KEY_BYTES);
    std::uint8_t round_constant = 0x01;
    for (int i = 4; i < 4 * (AES128_ROUNDS + 1); ++i) {
        std::uint8_t temp[4];
        std::memcpy(temp, words + 4 * (i - 1), 4);
        if (i % 4 == 0) {
            const std::uint8_t first = temp[0];
            temp[0] = static_cast<std::uint8_t>(kSbox[temp[1]] ^ round_constant);
            temp[1] = kSbox[temp[2]];
            temp[2] = kSbox[temp[3]];
            temp[3] = kSbox[first];
            round_constant = xtime(round_constant);
        }
        for (int b = 0; b < 4; ++b) words[4 * i + b] = words[4 * (i - 4) + b] ^ temp[b];
    }
}

void aes128_encrypt_with(const aes128_key_schedule* schedule,
                         const std::uint8_t input[AES128_BLOCK_BYTES],
                         std::uint8_t output[AES128_BLOCK_BYTES]) {
    std::uint8_t state[16];
    std::memcpy(state, input, sizeof state);
    addRoundKey(state, schedule->round_key);
    for (int round = 1; round < AES128_ROUNDS; ++round) {
        subBytes(state);
        shiftRows(state);
        mixColumns(state);
        addRoundKey(state, schedule->round_key + 16 * round);
    }
    subBytes(state);
    shiftRows(state);
    addRoundKey(state, schedule->round_key + 16 * AES128_ROUNDS);
    std::memcpy(output, state, sizeof state);
}

void aes128_set_key(const std::uint8_t key[AES128_KEY_BYTES]) {
    aes128_expand_key(&g_schedule, key);
}

void aes128_encrypt_block(const std::uint8_t input[AES128_BLOCK_BYTES],
                          std::uint8_t output[AES128_BLOCK_BYTES]) {
    aes128_encrypt_with(&g_schedule, input, output);
}
