// Authentication headers: credentials, challenges and confirmations, read in passes of
// name=value readers so that parameters may come in any order.
#include "sipcore/auth.h"
#include "format_detail.h"

#include <cstring>

#include "header_ops.h"
#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/text.h"
#include "text_builder.h"

namespace {

// Decides which reader readList calls: sipc_quoted_param_set for Quoted, sipc_token_param_set for
// Token. The kind plays no part in writing, where a field's text goes out exactly as stored. A
// quoted field therefore has to hold its own quotes: a username stored with them is written as
// username="bob", one stored without them as username=bob.
enum class Kind { Quoted, Token };

// One name of a record: its text, its kind and where it is stored.
template <typename R>
struct FieldSpec {
    // The name without its equals sign, which appendAuthorization and appendChallenge add when
    // they write the field.
    const char* name;
    Kind kind;
    // A pointer to member, so that one table drives reading, copying and releasing. The scheme and
    // the verbatim text are in no table, so the copy and destroy functions handle them by hand.
    char* R::*field;
};

using Credentials = sipc_authorization_record;
using Challenge = sipc_www_authenticate_record;
using Confirmation = sipc_authentication_info_record;

// Reading order of each record's names.
constexpr FieldSpec<Credentials> kCredentialFields[] = {
    {"username", Kind::Quoted, &Credentials::username},
    {"realm", Kind::Quoted, &Credentials::realm},
    {"nonce", Kind::Quoted, &Credentials::nonce},
    {"uri", Kind::Quoted, &Credentials::uri},
    {"response", Kind::Quoted, &Credentials::response},
    {"digest", Kind::Quoted, &Credentials::digest},
    {"algorithm", Kind::Token, &Credentials::algorithm},
    {"cnonce", Kind::Quoted, &Credentials::cnonce},
    {"opaque", Kind::Quoted, &Credentials::opaque},
    {"qop", Kind::Token, &Credentials::qop},
    {"nc", Kind::Token, &Credentials::nc},
};

// Here qop is Quoted, while credentials and confirmations have it as a Token: a challenge may
// offer several values, as in qop="auth,auth-int", and the comma inside needs the quotes.
constexpr FieldSpec<Challenge> kChallengeFields[] = {
    {"realm", Kind::Quoted, &Challenge::realm}, {"domain", Kind::Quoted, &Challenge::domain},
    {"nonce", Kind::Quoted, &Challenge::nonce}, {"opaque", Kind::Quoted, &Challenge::opaque},
    {"stale", Kind::Token, &Challenge::stale},  {"algorithm", Kind::Token, &Challenge::algorithm},
    {"qop", Kind::Quoted, &Challenge::qop},
};

// Serves reading, copying and releasing. Writing goes by a separate list in appendConfirmation, in
// another order, so a new name has to be added in both places.
constexpr FieldSpec<Confirmation> kConfirmationFields[] = {
    {"nextnonce", Kind::Quoted, &Confirmation::nextnonce},
    {"cnonce", Kind::Quoted, &Confirmation::cnonce},
    {"rspauth", Kind::Quoted, &Confirmation::rspauth},
    {"nc", Kind::Token, &Confirmation::nc},
    {"qop", Kind::Token, &Confirmation::qop},
};

// Skips a parameter that is none of the record's names: to the next comma, or past a
// quoted string that holds one. Null when the list ends; `bad` set for an open quote.
const char* skipUnknown(const char* p, bool* bad) {
    // At the terminator there is nothing to skip, and the search from p + 1 below would start
    // beyond the text.
    if (*p == '\0') return nullptr;
    // The search starts one past p because p may itself be the comma before this parameter;
    // finding that one again would leave readList on the same spot for ever.
    const char* comma = std::strchr(p + 1, ',');
    if (comma == nullptr) return nullptr;
    // A quote matters only if it opens before the comma found; a later one belongs to another
    // parameter. In , foo="a,b", nc=1 the first comma after p is at index 8, inside the string
    // that opens at 6 and closes at 10, so the search resumes at 10 and gives the comma at 11.
    const char* open = sipc_find_unescaped_quote(p);
    if (open != nullptr && open < comma) {
        const char* close = sipc_find_unescaped_quote(open + 1);
        if (close == nullptr) {
            *bad = true;
            return nullptr;
        }
        // May turn out null when the quoted string belongs to the last parameter, which readList
        // takes as the normal end of the list.
        if (close > comma) comma = std::strchr(close, ',');
    }
    return comma;
}

// Reads the name=value list at `position` into the record's fields.
template <typename R, std::size_t N>
int readList(R* record, const char* position, const FieldSpec<R> (&fields)[N]) {
    // Tries every name of the table at p and starts over until the list ends. With nonce="a",
    // realm="b" the first pass goes by realm, takes nonce and finds no later name that fits; the
    // second pass takes realm. On an error the fields already read stay in the record, to be
    // released by its destroy function.
    const char* p = position;
    while (p != nullptr) {
        // Tells whether this pass took anything. If not, the parameter at p is unknown and has to
        // be stepped over, or the loop would never end.
        bool moved = false;
        for (const auto& f : fields) {
            // The reader's answer has three meanings here: null for the end of the list, p
            // unchanged for a name that does not stand here, and any other position for a
            // parameter that was taken.
            const char* next = nullptr;
            int status = f.kind == Kind::Quoted
                             ? sipc_quoted_param_set(f.name, p, &(record->*f.field), &next)
                             : sipc_token_param_set(f.name, p, &(record->*f.field), &next);
            if (status != 0) return status;
            if (next == nullptr) return 0;
            if (next != p) {
                moved = true;
                // The rest of the pass goes on from the new position, so parameters that come in
                // table order are all read in a single pass.
                p = next;
            }
        }
        if (!moved) {
            bool bad = false;
            // Either moves p forward or makes it null, so each round of the loop makes progress.
            // An unknown parameter is dropped without an error.
            p = skipUnknown(p, &bad);
            if (bad) return -5;
        }
    }
    // Reached when skipUnknown found no further comma. A list made up of unknown names is thus a
    // success that sets no field.
    return 0;
}

// The scheme (text before the first blank) and the list after it.
int readScheme(char** scheme, const char* text, const char** list) {
    // Both a text without a blank and one that starts with a blank give -5, so a scheme is never
    // empty. For Digest realm="a" the blank is at index 6, which is also the length of the scheme;
    // the list handed back starts at the blank itself, not after it.
    const char* blank = std::strchr(text, ' ');
    if (blank == nullptr || blank == text) return -5;
    *scheme = sipc_str_duplicate_n(text, static_cast<std::size_t>(blank - text));
    if (*scheme == nullptr) return -4;
    *list = blank;
    return 0;
}

template <typename R>
R* createRecord() {
    // Zeroing makes every pointer of the record null. The destroy functions rely on this for
    // records that were filled only in part, and copyFields for the fields it passes over.
    auto* record = static_cast<R*>(sipc_mem_alloc(sizeof(R)));
    if (record != nullptr) std::memset(static_cast<void*>(record), 0, sizeof(R));
    return record;
}

template <typename R, std::size_t N>
void destroyRecord(R* record, const FieldSpec<R> (&fields)[N]) {
    // Releases the texts named in the table but not the record itself, which the caller still
    // needs to reach the scheme. Absent fields need no test, as sipc_mem_release ignores null.
    if (record == nullptr) return;
    for (const auto& f : fields) sipc_mem_release(record->*f.field);
}

template <typename R, std::size_t N>
int copyFields(const R* record, R* copy, const FieldSpec<R> (&fields)[N]) {
    // Absent fields are passed over and stay null in the copy, which must come from createRecord.
    // On -4 the copy is left half filled and the caller destroys it.
    for (const auto& f : fields) {
        if (record->*f.field == nullptr) continue;
        if ((copy->*f.field = sipc_str_duplicate(record->*f.field)) == nullptr) return -4;
    }
    return 0;
}

}  // namespace

// Credentials.
int authorization_init(Credentials** out) {
    *out = createRecord<Credentials>();
    // The status codes are shared by the whole file: 0 for success, -2 for a missing argument or
    // part, -4 for no memory and -5 for text that cannot be read.
    return *out != nullptr ? 0 : -4;
}

void sipc_authorization_destroy(Credentials* record) {
    if (record == nullptr) return;
    // The record goes last, since its fields are read to release what they point to.
    destroyRecord(record, kCredentialFields);
    sipc_mem_release(record->scheme);
    sipc_mem_release(record->verbatim);
    sipc_mem_release(record);
}

// Expects a record fresh from authorization_init, as scheme and verbatim are stored without regard
// to what the fields held before. After a failure the record may be partly filled and still has to
// be destroyed.
int sipc_authorization_parse_text(Credentials* record, const char* text) {
    if (record == nullptr || text == nullptr) return -2;
    const char* list = nullptr;
    int status = readScheme(&record->scheme, text, &list);
    if (status != 0) return status;
    // Only Digest parameters have fields; any other scheme keeps its whole value.
    if (sipc_str_icmp(record->scheme, "Digest") != 0 &&
        (record->verbatim = sipc_str_duplicate(text)) == nullptr)
        return -4;
    // Runs for other schemes as well, so their known names can be read through the getters, and a
    // list that cannot be read fails the parse although the verbatim text was kept.
    return readList(record, list, kCredentialFields);
}

namespace sipc_detail {

// A record without a scheme cannot be written and gives -2. The verbatim text takes precedence
// over everything else, so a field changed through a setter does not show in the output of such a
// record.
int appendAuthorization(TextBuilder& out, const Credentials* record) {
    if (record == nullptr || record->scheme == nullptr) return -2;
    if (record->verbatim != nullptr) {
        out.append(record->verbatim);
        return 0;
    }
    out.append(record->scheme);
    if (record->username != nullptr) out.append(" username=").append(record->username);
    for (const auto& f : kCredentialFields) {
        // The username was dealt with ahead of the loop; the other fields follow in table order.
        if (f.field == &Credentials::username || record->*f.field == nullptr) continue;
        out.append(", ").append(f.name).append('=').append(record->*f.field);
    }
    return 0;
}

// The realm goes first, set off from the scheme by a blank, and the other fields follow in table
// order, each behind a comma and a blank.
int appendChallenge(TextBuilder& out, const Challenge* record) {
    if (record == nullptr || record->scheme == nullptr) return -2;
    out.append(record->scheme);
    if (record->realm != nullptr) out.append(" realm=").append(record->realm);
    // Marks where the first separator of the loop will land. For the scheme Digest without a realm
    // this is 6, and Digest, nonce="n" becomes Digest  nonce="n" with two blanks. The length test
    // below makes sure that a separator was written, and the failed() test that there is a buffer
    // to change.
    std::size_t afterScheme = out.length();
    for (const auto& f : kChallengeFields) {
        if (f.field == &Challenge::realm || record->*f.field == nullptr) continue;
        out.append(", ").append(f.name).append('=').append(record->*f.field);
    }
    // Without a realm the first separator's comma becomes a blank.
    if (record->realm == nullptr && out.length() > afterScheme && !out.failed())
        out.data()[afterScheme] = ' ';
    return 0;
}

int appendConfirmation(TextBuilder& out, const Confirmation* record) {
    if (record == nullptr) return -2;
    struct Piece {
        const char* name;
        const char* value;
    };
    // The order of output, with the equals sign already part of each name. There is no scheme in
    // front, so the first value present starts the text.
    const Piece pieces[] = {{"qop=", record->qop},
                            {"nextnonce=", record->nextnonce},
                            {"rspauth=", record->rspauth},
                            {"cnonce=", record->cnonce},
                            {"nc=", record->nc}};
    bool any = false;
    for (const auto& piece : pieces) {
        if (piece.value == nullptr) continue;
        // The separator depends on what was already written rather than on the index, so absent
        // leading values leave no stray comma.
        if (any) out.append(", ");
        out.append(piece.name).append(piece.value);
        any = true;
    }
    // With no value set there is nothing to write, and -2 says so. A text of nothing but unknown
    // names therefore parses with 0 but cannot be written again.
    return any ? 0 : -2;
}

}  // namespace sipc_detail

int sipc_authorization_format(const Credentials* record, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendAuthorization, record, text_out);
}

// The output is null until the copy is complete, so a caller never sees a partial record. A
// missing scheme is accepted here, unlike in sipc_www_authenticate_copy.
int sipc_authorization_copy(const Credentials* record, Credentials** copy_out) {
    *copy_out = nullptr;
    if (record == nullptr) return -2;
    Credentials* copy = nullptr;
    if (authorization_init(&copy) != 0) return -4;
    int status = copyFields(record, copy, kCredentialFields);
    if (status == 0 && record->scheme != nullptr &&
        (copy->scheme = sipc_str_duplicate(record->scheme)) == nullptr)
        status = -4;
    // Without this text the copy of a record with another scheme would be written from its fields
    // alone and lose whatever has no field.
    if (status == 0 && record->verbatim != nullptr &&
        (copy->verbatim = sipc_str_duplicate(record->verbatim)) == nullptr)
        status = -4;
    if (status != 0) {
        sipc_authorization_destroy(copy);
        return status;
    }
    *copy_out = copy;
    return 0;
}

// The message is tested first because the address of its list is taken from it. Proxy credentials
// use the same record and functions and differ only in the list they join.
int sipc_message_add_authorization(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->authorization_list, text, authorization_init,
                                sipc_authorization_parse_text, sipc_authorization_destroy);
}
int sipc_message_authorization_at(const sipc_message_record* message, int position,
                                  Credentials** out) {
    return sipc_detail::listAt(&message->authorization_list, position, out);
}
int sipc_message_add_proxy_authorization(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->proxy_authorization_list, text,
                                authorization_init, sipc_authorization_parse_text,
                                sipc_authorization_destroy);
}
int sipc_message_proxy_authorization_at(const sipc_message_record* message, int position,
                                        Credentials** out) {
    return sipc_detail::listAt(&message->proxy_authorization_list, position, out);
}

// Challenges.
int sipc_www_authenticate_create(Challenge** out) {
    *out = createRecord<Challenge>();
    return *out != nullptr ? 0 : -4;
}

void sipc_www_authenticate_destroy(Challenge* record) {
    if (record == nullptr) return;
    // Table fields first, then the scheme, which is in no table, and the record last.
    destroyRecord(record, kChallengeFields);
    sipc_mem_release(record->scheme);
    sipc_mem_release(record);
}

int sipc_www_authenticate_parse_text(Challenge* record, const char* text) {
    if (record == nullptr || text == nullptr) return -2;
    const char* list = nullptr;
    int status = readScheme(&record->scheme, text, &list);
    return status != 0 ? status : readList(record, list, kChallengeFields);
}

int sipc_www_authenticate_format(const Challenge* record, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendChallenge, record, text_out);
}

int sipc_www_authenticate_copy(const Challenge* record, Challenge** copy_out) {
    *copy_out = nullptr;
    // A challenge without a scheme is refused, as appendChallenge could not write it either.
    if (record == nullptr || record->scheme == nullptr) return -2;
    Challenge* copy = nullptr;
    if (sipc_www_authenticate_create(&copy) != 0) return -4;
    int status = copyFields(record, copy, kChallengeFields);
    if (status == 0 && (copy->scheme = sipc_str_duplicate(record->scheme)) == nullptr) status = -4;
    if (status != 0) {
        sipc_www_authenticate_destroy(copy);
        return status;
    }
    *copy_out = copy;
    return 0;
}

int sipc_message_add_www_authenticate(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->www_authenticate_list, text,
                                sipc_www_authenticate_create, sipc_www_authenticate_parse_text,
                                sipc_www_authenticate_destroy);
}
int sipc_message_www_authenticate_at(const sipc_message_record* message, int position,
                                     Challenge** out) {
    return sipc_detail::listAt(&message->www_authenticate_list, position, out);
}
int sipc_message_add_proxy_authenticate(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->proxy_authenticate_list, text,
                                sipc_www_authenticate_create, sipc_www_authenticate_parse_text,
                                sipc_www_authenticate_destroy);
}
int sipc_message_proxy_authenticate_at(const sipc_message_record* message, int position,
                                       Challenge** out) {
    return sipc_detail::listAt(&message->proxy_authenticate_list, position, out);
}

// Confirmations.
int sipc_authentication_info_create(Confirmation** out) {
    *out = createRecord<Confirmation>();
    return *out != nullptr ? 0 : -4;
}

void sipc_authentication_info_destroy(Confirmation* record) {
    if (record == nullptr) return;
    destroyRecord(record, kConfirmationFields);
    sipc_mem_release(record);
}

int sipc_authentication_info_parse_text(Confirmation* record, const char* text) {
    // There is no scheme to split off: the list starts with the first character of the text.
    if (record == nullptr || text == nullptr) return -2;
    return readList(record, text, kConfirmationFields);
}

int sipc_authentication_info_format(const Confirmation* record, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendConfirmation, record, text_out);
}

int sipc_authentication_info_copy(const Confirmation* record, Confirmation** copy_out) {
    *copy_out = nullptr;
    if (record == nullptr) return -2;
    Confirmation* copy = nullptr;
    if (sipc_authentication_info_create(&copy) != 0) return -4;
    // Running out of memory is the one way copyFields can fail, so its status need not be kept.
    if (copyFields(record, copy, kConfirmationFields) != 0) {
        sipc_authentication_info_destroy(copy);
        return -4;
    }
    *copy_out = copy;
    return 0;
}

int sipc_message_add_authentication_info(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(
        message, &message->authentication_info_list, text, sipc_authentication_info_create,
        sipc_authentication_info_parse_text, sipc_authentication_info_destroy);
}
int sipc_message_authentication_info_at(const sipc_message_record* message, int position,
                                        Confirmation** out) {
    return sipc_detail::listAt(&message->authentication_info_list, position, out);
}
int sipc_message_add_proxy_authentication_info(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(
        message, &message->proxy_authentication_info_list, text, sipc_authentication_info_create,
        sipc_authentication_info_parse_text, sipc_authentication_info_destroy);
}
int sipc_message_proxy_authentication_info_at(const sipc_message_record* message, int position,
                                              Confirmation** out) {
    return sipc_detail::listAt(&message->proxy_authentication_info_list, position, out);
}

// The getter accepts a null record, the setter does not. The setter stores the pointer itself: the
// record then owns the text and its destroy function releases it with sipc_mem_release, so it must
// come from the matching allocator. The old value is not released, so a caller that replaces one
// has to get and release it first.
#define SIPC_DEFINE_AUTH_ACCESSOR(prefix, record, field)              \
    char* prefix##_##field##_get(const record* auth_record) {         \
        return auth_record != nullptr ? auth_record->field : nullptr; \
    }                                                                 \
    void prefix##_##field##_set(record* auth_record, char* text) {    \
        auth_record->field = text;                                    \
    }
// Fixes prefix and record type, leaving one argument as the field lists need. A field realm gives
// sipc_authorization_realm_get and sipc_authorization_realm_set.
#define SIPC_DEFINE_AUTHORIZATION(field) \
    SIPC_DEFINE_AUTH_ACCESSOR(sipc_authorization, sipc_authorization_record, field)
#define SIPC_DEFINE_WWW_AUTHENTICATE(field) \
    SIPC_DEFINE_AUTH_ACCESSOR(sipc_www_authenticate, sipc_www_authenticate_record, field)
#define SIPC_DEFINE_AUTHENTICATION_INFO(field) \
    SIPC_DEFINE_AUTH_ACCESSOR(sipc_authentication_info, sipc_authentication_info_record, field)
SIPC_AUTHORIZATION_FIELDS(SIPC_DEFINE_AUTHORIZATION)
SIPC_WWW_AUTHENTICATE_FIELDS(SIPC_DEFINE_WWW_AUTHENTICATE)
SIPC_AUTHENTICATION_INFO_FIELDS(SIPC_DEFINE_AUTHENTICATION_INFO)
