// The credentials list: stored by the phone core per user and realm, found for a
// challenge by exact user name and realm, wiped when cleared.
#include <string.h>

#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/trace.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sua_auth_text.h"

namespace {

// Keeps credentials in a doubly linked list headed by sua.credentials. Adding checks and copies
// the texts into a zeroed record at the front, finding walks from the front, and clearing wipes
// each record before it is freed. The list keeps ownership, so a found record must not be used
// after a clear.
constexpr const char* kTraceSource = "sua_auth";

using sua_auth_detail::equalIgnoringCase;
using sua_auth_detail::unquoted;

bool empty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

bool tooLong(const char* text) {
    return text != nullptr && std::strlen(text) > SUA_AUTH_FIELD_MAX;
}

void copyField(char* field, const char* text) {
    if (text != nullptr) std::strcpy(field, text);  // length checked by the caller
}

void wipeAndFree(sua_auth_info* record) {
    // explicit_bzero is used because a compiler may drop a memset on memory about to be freed.
    explicit_bzero(record, sizeof *record);
    sipc_mem_release(record);
}

}  // namespace

int sua_add_authentication_info(const char* username, const char* userid, const char* passwd,
                                const char* ha1, const char* realm) {
    if (empty(username) || empty(userid) || (empty(passwd) && empty(ha1))) return -2;
    // Checked before anything is allocated, because copyField copies without a limit. A text of
    // exactly SUA_AUTH_FIELD_MAX characters passes.
    for (const char* text : {username, userid, passwd, ha1, realm}) {
        if (tooLong(text)) {
            SIPC_TRACE(2, "authinfo: credentials refused: a text is longer than %d characters\n",
                       SUA_AUTH_FIELD_MAX);
            return -2;
        }
    }
    auto* record = static_cast<sua_auth_info*>(sipc_mem_alloc(sizeof(sua_auth_info)));
    if (record == nullptr) return -4;
    std::memset(record, 0, sizeof *record);
    copyField(record->username, username);
    copyField(record->userid, userid);
    // Only one secret is stored: with a password present the HA1 is ignored and its field stays
    // empty.
    if (!empty(passwd))
        copyField(record->passwd, passwd);
    else
        copyField(record->ha1, ha1);
    if (!empty(realm)) copyField(record->realm, realm);
    // Nothing is replaced. A second record for the same user and realm goes in front of the first
    // and is found before it.
    record->next = sua.credentials;
    if (sua.credentials != nullptr) sua.credentials->prev = record;
    sua.credentials = record;
    return 0;
}

sua_auth_info* sua_auth_info_find(const char* username, const char* realm) {
    if (username == nullptr) return nullptr;
    sua_auth_info* fallback = nullptr;
    for (sua_auth_info* record = sua.credentials; record != nullptr; record = record->next) {
        if (realm != nullptr) SIPC_TRACE(6, "INFO: authinfo: %s %s\n", realm, record->realm);
        if (std::strcmp(record->username, username) != 0) continue;
        if (record->realm[0] == '\0') {
            // An empty realm fits any challenge, but the walk goes on because a later record may
            // name the realm itself.
            fallback = record;
            continue;
        }
        // Quotes are removed on both sides, so a stored realm matches with or without them. With a
        // null realm, the first record of the user that names a realm is taken.
        if (realm == nullptr || equalIgnoringCase(unquoted(realm), unquoted(record->realm)))
            return record;
    }
    return fallback;
}

int sua_auth_info_clear_all() {
    while (sua_auth_info* record = sua.credentials) {
        // The head moves on first, because wiping also clears the record's next pointer.
        sua.credentials = record->next;
        wipeAndFree(record);
    }
    return 0;
}
