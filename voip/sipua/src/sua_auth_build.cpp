// The answer to one Digest challenge: an Authorization or Proxy-Authorization value for
// MD5, AKAv1-MD5 or AKAv2-MD5.
#include <string.h>
#include <strings.h>

#include <cstdio>
#include <string>

#include "sipcore/alloc.h"
#include "sipcore/auth.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_digest.h"
#include "sua_auth_text.h"

namespace {

// Turns one challenge and one set of credentials into a filled header record. The challenge is
// checked first, then the HA1 secret is taken as given or derived from the password, the response
// is hashed from it, and the fields are copied into a new record. Hashing uses values without
// quotes, while the header carries them quoted. Secrets are held in local buffers that are wiped
// after use, and the caller gets a record only when every step succeeded.
constexpr const char* kTraceSource = "sua_auth";
// Offered qop options shorter than this (without quotes) are not taken as an offer.
constexpr std::size_t kShortestQopOffer = 4;

using sua_auth_detail::equalIgnoringCase;
using sua_auth_detail::quoted;
using sua_auth_detail::unquoted;

enum class Algorithm { kMd5, kAkaV1, kAkaV2, kUnsupported };

Algorithm algorithmOf(const char* text) {
    const std::string_view name = unquoted(text);
    // An empty algorithm name means MD5, the default of Digest authentication.
    if (name.empty() || equalIgnoringCase(name, "MD5")) return Algorithm::kMd5;
    if (equalIgnoringCase(name, "AKAv1-MD5")) return Algorithm::kAkaV1;
    if (equalIgnoringCase(name, "AKAv2-MD5")) return Algorithm::kAkaV2;
    return Algorithm::kUnsupported;
}

const char* algorithmName(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::kAkaV1:
            return "AKAv1-MD5";
        case Algorithm::kAkaV2:
            return "AKAv2-MD5";
        default:
            // Also reached by kUnsupported, but build refuses that value before it asks for a
            // name.
            return "MD5";
    }
}

// Sets a field of the record to a copy of the text; false when memory runs out.
bool setField(char** field, std::string_view text) {
    // The text is a view that need not end in a zero byte, hence the explicit length and
    // terminator. Allocating before releasing leaves the old value in place if memory runs out.
    char* copy = static_cast<char*>(sipc_mem_alloc(text.size() + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    sipc_mem_release(*field);
    *field = copy;
    return true;
}

// Returns 0 with a record the caller owns, -2 for missing arguments, -5 for a challenge without
// scheme or nonce, -1 for a scheme, algorithm or AKA challenge that is refused, and -4 when memory
// runs out.
int build(const sipc_www_authenticate_record* challenge, const char* uri, const char* username,
          const char* passwd, const char* ha1, sipc_authorization_record** out, const char* method,
          const char* cnonce, int nc, const char* headerKind) {
    // Cleared before any check, so the caller finds null on each error path.
    if (out != nullptr) *out = nullptr;
    // A password pointer is required even when an HA1 is given; credentials stored with only an
    // HA1 satisfy this with an empty password text.
    if (passwd == nullptr || challenge == nullptr || out == nullptr) return -2;
    if (challenge->scheme == nullptr || challenge->nonce == nullptr) {
        SIPC_TRACE(2, "www_authenticate header is not acceptable.\n");
        return -5;
    }
    // A missing realm is only traced. The hash then uses an empty realm and the header carries a
    // pair of quotes with nothing between them.
    if (challenge->realm == nullptr)
        SIPC_TRACE(2, "www_authenticate header contains an empty realm: contact your admin!\n");
    if (strcasecmp(challenge->scheme, "Digest") != 0) {
        SIPC_TRACE(2, "Authentication method not supported. (Digest only).\n");
        return -1;
    }
    const Algorithm algorithm = algorithmOf(challenge->algorithm);
    if (algorithm == Algorithm::kUnsupported) {
        SIPC_TRACE(2, "Authentication method not supported. (MD5, AKAv1-MD5, AKAv2-MD5)\n");
        return -1;
    }

    const std::string nonce(unquoted(challenge->nonce));
    const std::string realm(unquoted(challenge->realm));
    // An offer of "auth" has 4 characters without its quotes and just reaches the limit; an empty
    // one has 0 and counts as no offer.
    const bool withQop = unquoted(challenge->qop).size() >= kShortestQopOffer;
    char ncText[16];
    std::snprintf(ncText, sizeof ncText, "%.8i", nc);
    const char* clientNonce = cnonce != nullptr ? cnonce : "";
    const char* user = username != nullptr ? username : "";
    const char* target = uri != nullptr ? uri : "";

    char secretHa1[SUA_DIGEST_HEX_SIZE];
    // A given HA1 takes precedence over the password, whichever algorithm the challenge names.
    if (ha1 != nullptr && ha1[0] != '\0') {
        sipc_str_copy_n(secretHa1, ha1, sizeof secretHa1 - 1);
    } else if (algorithm == Algorithm::kMd5) {
        sua_digest_ha1(user, realm.c_str(), passwd, nonce.c_str(), clientNonce, secretHa1);
    } else {
        char akaPassword[SUA_AKA_PASSWORD_SIZE];
        const int version = algorithm == Algorithm::kAkaV1 ? 1 : 2;
        const int derived =
            sua_aka_password(passwd, nonce.c_str(), version, akaPassword, sizeof akaPassword);
        if (derived != 0) {
            SIPC_TRACE(2, derived == SUA_AKA_SHORT_NONCE
                              ? "AKA: nonce too short for RAND and AUTN: challenge refused\n"
                              : "AKA: the network failed authentication (MAC): challenge "
                                "refused\n");
            // No password was written in this case, so akaPassword holds an empty text and needs
            // no wiping.
            return -1;
        }
        sua_digest_ha1(user, realm.c_str(), akaPassword, nonce.c_str(), clientNonce, secretHa1);
        explicit_bzero(akaPassword, sizeof akaPassword);
    }
    char response[SUA_DIGEST_HEX_SIZE];
    const int aka = algorithm == Algorithm::kMd5 ? 0 : (algorithm == Algorithm::kAkaV1 ? 1 : 2);
    // withQop chooses the form of the hash here and the fields of the header below. The two must
    // agree, since the server recomputes the response from the fields it receives.
    sua_digest_response(secretHa1, nonce.c_str(), ncText, clientNonce, withQop ? "auth" : nullptr,
                        aka, method != nullptr ? method : "", target, response);
    // The HA1 can stand in for the password in this realm, so it is wiped as soon as the response
    // exists; explicit_bzero is not optimized away as a plain memset could be.
    explicit_bzero(secretHa1, sizeof secretHa1);
    SIPC_TRACE(4, "Response in %s |%s|\n", headerKind, response);

    sipc_authorization_record* record = nullptr;
    if (authorization_init(&record) != 0 || record == nullptr) {
        SIPC_TRACE(2, "allocation with authorization_init failed.\n");
        return -4;
    }
    // The chain stops at the first copy that fails, and the partly filled record is then destroyed
    // as a whole. Nonce, opaque and a present realm are copied as the challenge wrote them,
    // because the server expects them back unchanged.
    bool ok = setField(&record->scheme, "Digest") &&
              setField(&record->realm, challenge->realm != nullptr ? challenge->realm : "\"\"") &&
              setField(&record->nonce, challenge->nonce) &&
              (challenge->opaque == nullptr || setField(&record->opaque, challenge->opaque)) &&
              setField(&record->username, quoted(user)) && setField(&record->uri, quoted(target)) &&
              setField(&record->algorithm, algorithmName(algorithm)) &&
              setField(&record->response, quoted(response));
    // The count and client nonce belong to the qop form of the answer and are left out without it.
    if (ok && withQop)
        ok = setField(&record->qop, "auth") && setField(&record->nc, ncText) &&
             setField(&record->cnonce, quoted(clientNonce));
    if (!ok) {
        sipc_authorization_destroy(record);
        return -4;
    }
    *out = record;
    return 0;
}

}  // namespace

int sua_build_authorization(const sipc_www_authenticate_record* challenge, const char* uri,
                            const char* username, const char* passwd, const char* ha1,
                            sipc_authorization_record** out, const char* method, const char* cnonce,
                            int nc) {
    // The two public builders differ only in the word used in the trace; the caller decides which
    // header list takes the record.
    return build(challenge, uri, username, passwd, ha1, out, method, cnonce, nc, "authorization");
}

int sua_build_proxy_authorization(const sipc_www_authenticate_record* challenge, const char* uri,
                                  const char* username, const char* passwd, const char* ha1,
                                  sipc_authorization_record** out, const char* method,
                                  const char* cnonce, int nc) {
    return build(challenge, uri, username, passwd, ha1, out, method, cnonce, nc,
                 "proxy_authorization");
}
