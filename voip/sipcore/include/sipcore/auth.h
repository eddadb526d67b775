// Authentication headers: credentials (Authorization, Proxy-Authorization), challenges
// (WWW-Authenticate, Proxy-Authenticate) and confirmations (Authentication-Info,
// Proxy-Authentication-Info). Values move between text and record uninterpreted:
// quoted values keep their double quotes, tokens are stored as written.
#pragma once

// Declares the records and functions that carry three kinds of authentication header between a SIP
// message and its text. Each kind has the same set of operations: make a record, fill it from text
// or through setters, format or copy it, and destroy it. The message functions attach a header
// given as text and look one up by position. The proxy variants use the same record types as the
// plain ones, so a record does not show which header it came from. The field accessors at the end
// are generated from one field list per record.
struct sipc_message_record;

// Text fields include their quotes: realm="a.example" is held as 11 characters, not 9. Code that
// compares or sets such a field has to use the same quoted form.
struct sipc_authorization_record {
    char* scheme;  // such as "Digest"
    char* username;
    char* realm;
    char* nonce;
    char* uri;
    char* response;
    char* digest;
    char* algorithm;  // token
    char* cnonce;
    char* opaque;
    char* qop;  // token
    // The nonce count is kept as text, so the leading zeros of 00000001 survive a round trip.
    char* nc;   // token
    // The whole value as received when the scheme is not Digest: credentials of a scheme
    // this side does not read are kept and written back unchanged, never as a bare scheme.
    char* verbatim;
};

// A server may offer several qop options in one challenge, so qop here is a quoted list such as
// "auth,auth-int", whereas the credentials name the single option chosen as a bare token.
struct sipc_www_authenticate_record {
    char* scheme;
    char* realm;
    char* domain;
    char* nonce;
    char* opaque;
    char* stale;      // token
    char* algorithm;  // token
    char* qop;        // the offered options, quoted
};

// There is no scheme field because this header's value is a plain parameter list with no leading
// scheme word.
struct sipc_authentication_info_record {
    char* nextnonce;
    char* qop;  // token
    char* rspauth;
    char* cnonce;
    char* nc;  // token
};

int authorization_init(sipc_authorization_record** out);
void sipc_authorization_destroy(sipc_authorization_record* record);
int sipc_authorization_parse_text(sipc_authorization_record* record, const char* text);
int sipc_authorization_format(const sipc_authorization_record* record, char** text_out);
int sipc_authorization_copy(const sipc_authorization_record* record,
                            sipc_authorization_record** copy_out);
int sipc_message_add_authorization(sipc_message_record* message, const char* text);
int sipc_message_authorization_at(const sipc_message_record* message, int position,
                                  sipc_authorization_record** out);
// Takes the same value syntax as the Authorization call; only the function chosen decides which
// header of the message receives it.
int sipc_message_add_proxy_authorization(sipc_message_record* message, const char* text);
int sipc_message_proxy_authorization_at(const sipc_message_record* message, int position,
                                        sipc_authorization_record** out);

int sipc_www_authenticate_create(sipc_www_authenticate_record** out);
void sipc_www_authenticate_destroy(sipc_www_authenticate_record* record);
int sipc_www_authenticate_parse_text(sipc_www_authenticate_record* record, const char* text);
int sipc_www_authenticate_format(const sipc_www_authenticate_record* record, char** text_out);
int sipc_www_authenticate_copy(const sipc_www_authenticate_record* record,
                               sipc_www_authenticate_record** copy_out);
int sipc_message_add_www_authenticate(sipc_message_record* message, const char* text);
// A message can carry more than one challenge, for instance one per algorithm, so position selects
// among them.
int sipc_message_www_authenticate_at(const sipc_message_record* message, int position,
                                     sipc_www_authenticate_record** out);
int sipc_message_add_proxy_authenticate(sipc_message_record* message, const char* text);
int sipc_message_proxy_authenticate_at(const sipc_message_record* message, int position,
                                       sipc_www_authenticate_record** out);

int sipc_authentication_info_create(sipc_authentication_info_record** out);
void sipc_authentication_info_destroy(sipc_authentication_info_record* record);
int sipc_authentication_info_parse_text(sipc_authentication_info_record* record, const char* text);
int sipc_authentication_info_format(const sipc_authentication_info_record* record, char** text_out);
int sipc_authentication_info_copy(const sipc_authentication_info_record* record,
                                  sipc_authentication_info_record** copy_out);
int sipc_message_add_authentication_info(sipc_message_record* message, const char* text);
int sipc_message_authentication_info_at(const sipc_message_record* message, int position,
                                        sipc_authentication_info_record** out);
int sipc_message_add_proxy_authentication_info(sipc_message_record* message, const char* text);
int sipc_message_proxy_authentication_info_at(const sipc_message_record* message, int position,
                                              sipc_authentication_info_record** out);

// Field accessors: getters give the stored text (null for no record), setters store the
// pointer and the record takes it over.
#define SIPC_AUTH_ACCESSORS(prefix, record, field)           \
    char* prefix##_##field##_get(const record* auth_record); \
    void prefix##_##field##_set(record* auth_record, char* text);
// These lists drive the accessor declarations and must stay in step with the structs: a field
// added only to the struct gets no getter or setter. verbatim is not listed here, so it has no
// accessors.
#define SIPC_AUTHORIZATION_FIELDS(X) \
    X(scheme)                        \
    X(username)                      \
    X(realm) X(nonce) X(uri) X(response) X(digest) X(algorithm) X(cnonce) X(opaque) X(qop) X(nc)
#define SIPC_WWW_AUTHENTICATE_FIELDS(X) \
    X(scheme) X(realm) X(domain) X(nonce) X(opaque) X(stale) X(algorithm) X(qop)
#define SIPC_AUTHENTICATION_INFO_FIELDS(X) X(nextnonce) X(qop) X(rspauth) X(cnonce) X(nc)

// Fixes the prefix and record type, leaving a macro of one argument, which is the shape the field
// lists need for X.
#define SIPC_AUTHORIZATION_ACCESSORS(field) \
    SIPC_AUTH_ACCESSORS(sipc_authorization, sipc_authorization_record, field)
#define SIPC_WWW_AUTHENTICATE_ACCESSORS(field) \
    SIPC_AUTH_ACCESSORS(sipc_www_authenticate, sipc_www_authenticate_record, field)
#define SIPC_AUTHENTICATION_INFO_ACCESSORS(field) \
    SIPC_AUTH_ACCESSORS(sipc_authentication_info, sipc_authentication_info_record, field)
// Expands to a getter and a setter per listed field: 12, 8 and 5 fields give 50 declarations.
// X(realm) in the first list, for example, yields sipc_authorization_realm_get and
// sipc_authorization_realm_set. The accessor macro supplies its own semicolons, so none follow
// here.
SIPC_AUTHORIZATION_FIELDS(SIPC_AUTHORIZATION_ACCESSORS)
SIPC_WWW_AUTHENTICATE_FIELDS(SIPC_WWW_AUTHENTICATE_ACCESSORS)
SIPC_AUTHENTICATION_INFO_FIELDS(SIPC_AUTHENTICATION_INFO_ACCESSORS)
