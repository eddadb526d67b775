// A server's check of a Digest answer (RFC 2617, MD5, with or without qop=auth),
// computed here from the core's MD5 alone, so that a wrong answer of the layer cannot
// agree with itself.
#pragma once

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "onu/md5.h"

namespace digest_check {

inline std::string md5Hex(const std::string& text) {
    sipc_md5_state state;
    sipc_md5_start(&state);
    sipc_md5_feed(&state, text.data(), text.size());
    std::uint8_t digest[16];
    sipc_md5_finish(digest, &state);
    std::string hex;
    char two[3];
    for (std::uint8_t byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

// A parameter of a credentials value, without its quotes; "" when absent.
inline std::string parameter(const std::string& value, const std::string& name) {
    std::size_t at = 0;
    while ((at = value.find(name + "=", at)) != std::string::npos) {
        const bool whole = at == 0 || value[at - 1] == ' ' || value[at - 1] == ',';
        at += name.size() + 1;
        if (!whole) continue;
        const bool quoted = at < value.size() && value[at] == '"';
        if (quoted) ++at;
        const std::size_t end = value.find(quoted ? '"' : ',', at);
        return value.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return {};
}

// Why the credentials do not answer the challenge for this method and password; ""
// when they do.
inline std::string mismatch(const std::string& credentials, const std::string& method,
                            const std::string& user, const std::string& realm,
                            const std::string& nonce, const std::string& password) {
    if (strncasecmp(credentials.c_str(), "Digest ", 7) != 0) return "not Digest: " + credentials;
    if (parameter(credentials, "username") != user) return "user name: " + credentials;
    if (parameter(credentials, "realm") != realm) return "realm: " + credentials;
    if (parameter(credentials, "nonce") != nonce) return "nonce: " + credentials;
    const std::string uri = parameter(credentials, "uri");
    if (uri.empty()) return "no uri: " + credentials;
    const std::string ha1 = md5Hex(user + ":" + realm + ":" + password);
    const std::string ha2 = md5Hex(method + ":" + uri);
    const std::string qop = parameter(credentials, "qop");
    const std::string expected =
        qop.empty() ? md5Hex(ha1 + ":" + nonce + ":" + ha2)
                    : md5Hex(ha1 + ":" + nonce + ":" + parameter(credentials, "nc") + ":" +
                             parameter(credentials, "cnonce") + ":" + qop + ":" + ha2);
    if (parameter(credentials, "response") != expected)
        return "response (want " + expected + "): " + credentials;
    return {};
}

}  // namespace digest_check
