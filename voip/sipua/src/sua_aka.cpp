// The Digest AKA password: the nonce's RAND and AUTN and the subscriber key through
// Milenage, after checking that the challenge comes from the subscriber's network.
#include <string.h>

#include <cstring>

#include "sipua/milenage.h"
#include "sipua/sua_digest.h"

namespace {

constexpr int kRandBytes = 16;
constexpr int kAutnBytes = 16;
constexpr int kNeeded = kRandBytes + kAutnBytes;

// Base64 (RFC 4648 alphabet); a character outside it counts as 0, so trailing "="
// change nothing. Decodes up to `capacity` bytes and gives how many it produced.
int decodeBase64(const char* text, std::uint8_t* out, int capacity) {
    int produced = 0;
    unsigned bits = 0;
    int pending = 0;
    for (int i = 0; text[i] != '\0' && i < SUA_AKA_NONCE_MAX && produced < capacity; ++i) {
        const char c = text[i];
        unsigned value = 0;
        if (c >= 'A' && c <= 'Z')
            value = static_cast<unsigned>(c - 'A');
        else if (c >= 'a' && c <= 'z')
            value = static_cast<unsigned>(c - 'a' + 26);
        else if (c >= '0' && c <= '9')
            value = static_cast<unsigned>(c - '0' + 52);
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        bits = (bits << 6 | value) & 0xffffu;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out[produced++] = static_cast<std::uint8_t>(bits >> pending);
        }
    }
    return produced;
}

void appendHex(char* out, const std::uint8_t* bytes, int count) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t at = std::strlen(out);
    for (int i = 0; i < count; ++i) {
        out[at + 2 * i] = kHex[bytes[i] >> 4];
        out[at + 2 * i + 1] = kHex[bytes[i] & 0x0f];
    }
    out[at + 2 * count] = '\0';
}

}  // namespace

int sua_aka_password(const char* key, const char* nonce, int version, char* out, int out_size) {
    if (out == nullptr || out_size < SUA_AKA_PASSWORD_SIZE) return -2;
    out[0] = '\0';
    if (key == nullptr || nonce == nullptr || (version != 1 && version != 2)) return -2;

    std::uint8_t decoded[kNeeded];
    if (decodeBase64(nonce, decoded, kNeeded) < kNeeded) return SUA_AKA_SHORT_NONCE;
    const std::uint8_t* rand = decoded;
    const std::uint8_t* autn = decoded + kRandBytes;  // SQN xor AK (6), AMF (2), MAC (8)

    std::uint8_t k[16] = {};
    const std::size_t key_length = std::strlen(key);
    std::memcpy(k, key, key_length < sizeof k ? key_length : sizeof k);

    std::uint8_t res[8], ck[16], ik[16], ak[6];
    milenage_f2345(k, rand, res, ck, ik, ak);
    std::uint8_t sqn[6];
    for (int i = 0; i < 6; ++i) sqn[i] = autn[i] ^ ak[i];
    std::uint8_t mac[8];
    milenage_f1(k, rand, sqn, autn + 6, mac);
    int result = SUA_AKA_MAC_FAILURE;
    if (std::memcmp(mac, autn + 8, sizeof mac) == 0) {
        appendHex(out, res, sizeof res);
        if (version == 2) {
            appendHex(out, ik, sizeof ik);
            appendHex(out, ck, sizeof ck);
        }
        result = 0;
    }
    // The key and what it yields are secrets: nothing of them stays on the stack.
    explicit_bzero(k, sizeof k);
    explicit_bzero(res, sizeof res);
    explicit_bzero(ck, sizeof ck);
    explicit_bzero(ik, sizeof ik);
    return result;
}
