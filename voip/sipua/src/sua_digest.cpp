// HTTP Digest: HA1 and the request digest over MD5.
#include "sipua/sua_digest.h"

#include <cstring>
#include <initializer_list>

#include "onu/md5.h"

namespace {

// Feeds the texts joined by ":".
template <typename... Texts>
void digestJoined(char out[SUA_DIGEST_HEX_SIZE], const Texts*... texts) {
    sipc_md5_state state;
    sipc_md5_start(&state);
    bool first = true;
    for (const char* text : {texts...}) {
        if (!first) sipc_md5_feed(&state, ":", 1);
        first = false;
        // A null text adds nothing, but its separator stays: "alice", null and "secret" are
        // digested as "alice::secret".
        if (text != nullptr) sipc_md5_feed(&state, text, std::strlen(text));
    }
    std::uint8_t digest[16];
    sipc_md5_finish(digest, &state);
    sua_hex_digest(digest, out);
}

}  // namespace

// Two lower-case digits are written for each byte, high half first, so 0x3a becomes "3a". With the
// closing NUL, out needs 33 characters.
void sua_hex_digest(const std::uint8_t digest[16], char out[SUA_DIGEST_HEX_SIZE]) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0f];
    }
    out[32] = '\0';
}

// The two nonces are ignored; the result depends only on username, realm and password.
void sua_digest_ha1(const char* username, const char* realm, const char* password,
                    const char* /*nonce*/, const char* /*cnonce*/, char out[SUA_DIGEST_HEX_SIZE]) {
    digestJoined(out, username, realm, password);
}

void sua_digest_response(const char* ha1, const char* nonce, const char* nc, const char* cnonce,
                         const char* qop, int aka, const char* method, const char* uri,
                         char out[SUA_DIGEST_HEX_SIZE]) {
    char ha2[SUA_DIGEST_HEX_SIZE];
    digestJoined(ha2, method, uri);
    // Without qop the digest covers HA1, nonce and HA2 only. A nonzero aka chooses this short form
    // even when qop is given; otherwise nc, cnonce and qop go in between.
    if (qop == nullptr || aka != 0)
        digestJoined(out, ha1, nonce, static_cast<const char*>(ha2));
    else
        digestJoined(out, ha1, nonce, nc, cnonce, qop, static_cast<const char*>(ha2));
}
