// The challenge store's recording side: a challenge kept per Call-ID and realm, with a
// client nonce drawn for the entry and a nonce count that restarts with each challenge.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "sipcore/auth.h"
#include "sipcore/random.h"
#include "sipcore/trace.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sua_auth_text.h"

namespace {

// Keeps authentication challenges in the fixed table sua.nonce_store, looked up by Call-ID and
// realm. A slot whose call_id is empty is free; a used slot owns its own copy of the challenge.
// Adding searches for the pair first, so a repeated challenge renews its slot and does not take a
// second one. The result is 0 when stored, -2 for unusable arguments, -4 when the copy fails and
// -1 when no slot is free.
constexpr const char* kTraceSource = "sua_auth";
constexpr std::size_t kCallIdMax = sizeof(sua_nonce_entry::call_id) - 1;

using sua_auth_detail::equalIgnoringCase;
using sua_auth_detail::unquoted;

bool sameRealm(const sipc_www_authenticate_record* a, const sipc_www_authenticate_record* b) {
    // Two challenges that both lack a realm count as the same, while one with and one without do
    // not.
    if (a->realm == nullptr || b->realm == nullptr)
        return a->realm == nullptr && b->realm == nullptr;
    return equalIgnoringCase(unquoted(a->realm), unquoted(b->realm));
}

}  // namespace

void sua_auth_detail::drawClientNonce(char* out, std::size_t size) {
    // Each draw is padded to eight digits, so the result is 16 characters and size must be at
    // least 17 to hold it whole.
    std::snprintf(out, size, "%08x%08x", static_cast<unsigned>(sipc_random_get()),
                  static_cast<unsigned>(sipc_random_get()));
}

sua_nonce_entry* sua_nonce_store_find(const char* call_id,
                                      const sipc_www_authenticate_record* challenge) {
    if (call_id == nullptr || challenge == nullptr) return nullptr;
    for (sua_nonce_entry& entry : sua.nonce_store) {
        if (entry.call_id[0] != '\0' && entry.challenge != nullptr &&
            strcasecmp(entry.call_id, call_id) == 0 && sameRealm(entry.challenge, challenge))
            return &entry;
    }
    return nullptr;
}

int sua_nonce_store_add(const char* call_id, const sipc_www_authenticate_record* challenge,
                        int answer_code) {
    if (call_id == nullptr || call_id[0] == '\0' || challenge == nullptr) return -2;
    // A cut Call-ID would never match its requests again, nor be freed with its owner.
    if (std::strlen(call_id) > kCallIdMax) {
        SIPC_TRACE(2, "sua: Call-ID too long to record its challenge\n");
        return -2;
    }
    if (sua_nonce_entry* found = sua_nonce_store_find(call_id, challenge)) {
        sua_nonce_entry& entry = *found;
        // The challenge passed in must not be the slot's own copy, which is destroyed here before
        // the new one is made.
        sipc_www_authenticate_destroy(entry.challenge);
        entry.challenge = nullptr;
        entry.nc = 1;
        sua_auth_detail::drawClientNonce(entry.cnonce, sizeof entry.cnonce);
        if (sipc_www_authenticate_copy(challenge, &entry.challenge) != 0) {
            entry.challenge = nullptr;
            // Zeroing also empties call_id, which gives the slot back instead of leaving one
            // without a challenge.
            std::memset(&entry, 0, sizeof entry);
            return -4;
        }
        return 0;
    }
    for (sua_nonce_entry& entry : sua.nonce_store) {
        if (entry.call_id[0] != '\0') continue;
        std::memset(&entry, 0, sizeof entry);
        if (sipc_www_authenticate_copy(challenge, &entry.challenge) != 0) {
            std::memset(&entry, 0, sizeof entry);
            return -4;
        }
        // Written only after the copy succeeded; the length check above leaves room for the
        // terminator.
        std::memcpy(entry.call_id, call_id, std::strlen(call_id) + 1);
        sua_auth_detail::drawClientNonce(entry.cnonce, sizeof entry.cnonce);
        entry.nc = 1;
        entry.answer_code = answer_code;
        return 0;
    }
    SIPC_TRACE(2, "Compile with higher MAX_SUA_HTTP_AUTH value (current=%i)\n", MAX_SUA_HTTP_AUTH);
    return -1;
}
