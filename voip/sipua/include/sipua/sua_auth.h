// Digest and AKA authentication of the user-agent layer: the credentials the phone core
// stores, the answer to a 401 or 407 challenge (an Authorization or Proxy-Authorization
// header), and the challenge store that lets later requests of the same Call-ID answer
// a challenge again with a growing nonce count.
//
// How a challenge is answered:
//   sua_add_authentication_info("1001", "1001", "secret", "", "example.com");
//   ... a 401 arrives for a REGISTER ...
//   copy the REGISTER, then sua_add_authorization(copy, answer): one header per challenge,
//   the challenge recorded under the Call-ID; a later request of that Call-ID calls
//   sua_add_authorization(request, nullptr) and answers the recorded challenges again.
//
// Every operation runs under the layer lock (sua_lock_context). Results are 0 or a
// negative SIP status code: -2 bad argument, -4 no memory, -5 syntax, -6 not found,
// -1 unsupported scheme or algorithm, or a challenge that fails the network check.
#pragma once

struct sipc_authorization_record;
struct sipc_message_record;
struct sipc_www_authenticate_record;

// Longest text of a credentials field; a longer one is refused, never cut.
constexpr int SUA_AUTH_FIELD_MAX = 49;

// One stored credential: the user name matched against a request's From user, the user
// id written in the header, the realm it serves (empty: any realm), and the password or,
// instead, the precomputed HA1.
struct sua_auth_info {
    char username[SUA_AUTH_FIELD_MAX + 1];
    char userid[SUA_AUTH_FIELD_MAX + 1];
    char passwd[SUA_AUTH_FIELD_MAX + 1];
    char ha1[SUA_AUTH_FIELD_MAX + 1];
    char realm[SUA_AUTH_FIELD_MAX + 1];
    sua_auth_info* prev;
    sua_auth_info* next;
};

// Stores credentials at the head of the list: 0; -2 when the user name or user id is
// missing or empty, both password and HA1 are, or a text is longer than
// SUA_AUTH_FIELD_MAX; -4 without memory (the list is then unchanged).
int sua_add_authentication_info(const char* username, const char* userid, const char* passwd,
                                const char* ha1, const char* realm);
// The credentials of exactly this user name for the realm (given with or without its
// quotes, compared ignoring case); without a realm the newest of the user's records that
// names one; a record without realm serves when no record names the realm. Null when
// none.
sua_auth_info* sua_auth_info_find(const char* username, const char* realm);
// Frees (and wipes) every stored credential; 0.
int sua_auth_info_clear_all();

// The value of an Authorization (or Proxy-Authorization) header answering the challenge
// for the request's method and URI: scheme Digest with MD5, AKAv1-MD5 or AKAv2-MD5
// (then the password is the subscriber key). cnonce and nc enter when the challenge
// offers qop. 0 with a new record in *out; -2 password or challenge missing; -5 a
// challenge without scheme or nonce; -1 another scheme or algorithm, or an AKA
// challenge that fails the network's MAC check or is too short; -4.
int sua_build_authorization(const sipc_www_authenticate_record* challenge, const char* uri,
                            const char* username, const char* passwd, const char* ha1,
                            sipc_authorization_record** out, const char* method, const char* cnonce,
                            int nc);
int sua_build_proxy_authorization(const sipc_www_authenticate_record* challenge, const char* uri,
                                  const char* username, const char* passwd, const char* ha1,
                                  sipc_authorization_record** out, const char* method,
                                  const char* cnonce, int nc);

// Records a challenge under a Call-ID (answer_code 401 or 407): the entry of the same
// Call-ID and realm takes the new challenge and restarts its nonce count, else a free
// entry is taken with a client nonce of its own. 0; -1 when the store is full; -2 for a
// missing argument or a Call-ID longer than the store keeps; -4.
int sua_nonce_store_add(const char* call_id, const sipc_www_authenticate_record* challenge,
                        int answer_code);

struct sua_nonce_entry;
// The entry recording a challenge of that realm under the Call-ID, or null.
sua_nonce_entry* sua_nonce_store_find(const char* call_id,
                                      const sipc_www_authenticate_record* challenge);

// Adds to a request the credentials answering every challenge of the 401/407 answer
// (recording them for later requests of the Call-ID), or, without answer, the
// challenges recorded for the request's Call-ID with the next nonce count. 0; -2 for a
// request without From; -5 for an answer without challenge; -6 when no credentials fit
// a challenge; the Digest builders' errors.
int sua_add_authorization(sipc_message_record* request, const sipc_message_record* answer);
