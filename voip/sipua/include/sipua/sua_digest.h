// HTTP Digest computations (RFC 2617) and the Digest AKA password (RFC 3310, AKAv1-MD5
// and AKAv2-MD5): the hexadecimal digests that enter an Authorization header. They
// have no state; the challenge bookkeeping around them is sipua/sua_auth.h.
#pragma once

#include <cstdint>

constexpr int SUA_DIGEST_HEX_SIZE = 33;    // 32 hexadecimal characters and a zero byte
constexpr int SUA_AKA_PASSWORD_SIZE = 81;  // the AKAv2 password (RES, IK, CK) and a zero byte
constexpr int SUA_AKA_NONCE_MAX = 2048;    // characters of a nonce that are decoded

// 16 bytes as 32 lowercase hexadecimal characters and a zero byte.
void sua_hex_digest(const std::uint8_t digest[16], char out[SUA_DIGEST_HEX_SIZE]);

// HA1 = MD5(username ":" realm ":" password). The realm is given without its quotes;
// nonce and cnonce do not enter (the algorithm is plain MD5, not MD5-sess).
void sua_digest_ha1(const char* username, const char* realm, const char* password,
                    const char* nonce, const char* cnonce, char out[SUA_DIGEST_HEX_SIZE]);

// The request digest: MD5(HA1 ":" nonce ":" HA2) without qop, MD5(HA1 ":" nonce ":" nc
// ":" cnonce ":" qop ":" HA2) with qop, HA2 = MD5(method ":" uri). An AKA answer (aka 1
// or 2) leaves nc, cnonce and qop out of the hash even when the header carries them.
// Texts are given without quotes.
void sua_digest_response(const char* ha1, const char* nonce, const char* nc, const char* cnonce,
                         const char* qop, int aka, const char* method, const char* uri,
                         char out[SUA_DIGEST_HEX_SIZE]);

// Results of sua_aka_password besides 0.
constexpr int SUA_AKA_SHORT_NONCE = -5;  // the nonce decodes to fewer than 32 bytes
constexpr int SUA_AKA_MAC_FAILURE = -1;  // AUTN's MAC is not the network's for this key

// The AKA password from the base64 nonce (RAND and AUTN) and the subscriber key K (the
// key text's bytes, zero-padded to 16; a longer text uses its first 16): RES as 16
// hexadecimal characters for version 1, RES, IK and CK (80 characters) for version 2.
// The network is authenticated first: AUTN's MAC must equal f1 over the SQN it carries
// (masked SQN xor AK) and its AMF. 0; SUA_AKA_SHORT_NONCE, SUA_AKA_MAC_FAILURE or -2
// (missing argument, other version, buffer below SUA_AKA_PASSWORD_SIZE) with an empty
// out text, which must then not be answered.
int sua_aka_password(const char* key, const char* nonce, int version, char* out, int out_size);
