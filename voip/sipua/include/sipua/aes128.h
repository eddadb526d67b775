// AES-128 block encryption (FIPS-197), the cipher under the Milenage functions of Digest
// AKA. Only encryption is needed.
//
// Two ways to use it: an explicit key schedule the caller holds (thread-safe, what the
// Milenage code uses), or the process-wide schedule set by aes128_set_key and used by
// aes128_encrypt_block until the next aes128_set_key (callers of that pair serialise
// themselves, under the layer lock).
#pragma once

#include <cstdint>

constexpr int AES128_KEY_BYTES = 16;
constexpr int AES128_BLOCK_BYTES = 16;
constexpr int AES128_ROUNDS = 10;

// The eleven round keys of one cipher key.
struct aes128_key_schedule {
    std::uint8_t round_key[(AES128_ROUNDS + 1) * AES128_BLOCK_BYTES];
};

// Expands a 16-byte key into its round keys.
void aes128_expand_key(aes128_key_schedule* schedule, const std::uint8_t key[AES128_KEY_BYTES]);
// Encrypts one block; input and output may be the same buffer.
void aes128_encrypt_with(const aes128_key_schedule* schedule,
                         const std::uint8_t input[AES128_BLOCK_BYTES],
                         std::uint8_t output[AES128_BLOCK_BYTES]);

// The process-wide schedule.
void aes128_set_key(const std::uint8_t key[AES128_KEY_BYTES]);
void aes128_encrypt_block(const std::uint8_t input[AES128_BLOCK_BYTES],
                          std::uint8_t output[AES128_BLOCK_BYTES]);
