// The SIP URI record of the whole system, with its parser, formatter and escaping, and
// the name/value parameter record that URIs and header values share.
//
// A sipc_url keeps its texts in fixed inline buffers, so it is embedded by value in the
// message (request URI) and in name-address headers and copied with them; it owns only
// its two parameter lists. Every buffer is written bounded by its size: a component that
// does not fit makes the parser refuse the URI with -5.
#pragma once

#include "sipcore/list.h"

constexpr int SIPC_URL_SCHEME_SIZE = 16;
constexpr int SIPC_URL_USER_SIZE = 64;
constexpr int SIPC_URL_PASSWORD_SIZE = 64;
constexpr int SIPC_URL_HOST_SIZE = 128;
constexpr int SIPC_URL_PROXY_SIZE = 128;
constexpr int SIPC_URL_OPAQUE_SIZE = 128;

struct sipc_url {
    char scheme[SIPC_URL_SCHEME_SIZE];      // as written, such as "sip"
    char user[SIPC_URL_USER_SIZE];          // unescaped
    char password[SIPC_URL_PASSWORD_SIZE];  // unescaped
    char host[SIPC_URL_HOST_SIZE];          // IPv6 without brackets
    char proxy[SIPC_URL_PROXY_SIZE];        // host replaced by the request builder; not written
    int port;                               // 0: none
    sipc_list_head params;                  // sipc_param_record, unescaped
    sipc_list_head headers;                 // sipc_param_record, unescaped
    char opaque[SIPC_URL_OPAQUE_SIZE];      // after the colon of a non-SIP scheme
};

// One name/value parameter; value null for a parameter written without "=".
struct sipc_param_record {
    char* name;
    char* value;
};

// Empties the buffers, port 0, both lists empty (their contents are not freed); 0.
int sipc_url_reset(sipc_url* url);
// Frees the parameters and headers, empties buffers and port.
void sipc_url_clear(sipc_url* url);
// Deep copy into destination (overwritten whole); 0, -2, or a copy error.
int sipc_url_copy(const sipc_url* source, sipc_url* destination);
// Parses text into a reset record; 0, -2 (no or empty text), -5 (syntax), -4.
int sipc_url_parse_text(sipc_url* url, const char* text);
// A new text of the URI; 0, -2 (no URI or nothing to write), -4.
int sipc_url_format(const sipc_url* url, char** text_out);
// sipc_url_format with the escapes decoded.
int sipc_url_format_unescaped(const sipc_url* url, char** text_out);

char* sipc_url_scheme_get(sipc_url* url);
void sipc_url_scheme_set(sipc_url* url, const char* text);
char* sipc_url_username_get(sipc_url* url);
void sipc_url_username_set(sipc_url* url, const char* text);
char* sipc_url_password_get(sipc_url* url);
void sipc_url_password_set(sipc_url* url, const char* text);
char* sipc_url_host_get(sipc_url* url);
void sipc_url_host_set(sipc_url* url, const char* text);
char* sipc_url_proxy_get(sipc_url* url);
void sipc_url_proxy_set(sipc_url* url, const char* text);
int sipc_url_port_get(const sipc_url* url);
void sipc_url_port_set(sipc_url* url, const char* text);

// A new text with every byte that is not a letter, a digit or in `allowed` written as
// "%XX"; null when memory runs out.
[[nodiscard]] char* sipc_url_escape(const char* text, const char* allowed);
// Escaping of the user part ("#" too while sipc_url_set_escape_hash is on), password,
// URI parameters and URI headers.
[[nodiscard]] char* sipc_url_escape_user(const char* text);
[[nodiscard]] char* sipc_url_escape_password(const char* text);
[[nodiscard]] char* sipc_url_escape_param(const char* text);
[[nodiscard]] char* sipc_url_escape_header(const char* text);
// Whether user parts written from now on escape "#" as "%23" (off at start). A setting
// of the whole process, for every thread; the call manager sets it from its feature
// flags each time it reads its configuration.
void sipc_url_set_escape_hash(bool on);
// Decodes "%XX" escapes in place; an escape cut short or not hexadecimal ends the text.
void sipc_url_unescape(char* text);

// Parameters.
int sipc_param_create(sipc_param_record** param_out);
// Takes over name and value (value may be null) and trims both in place; 0.
int sipc_param_set(sipc_param_record* param, char* name, char* value);
int sipc_param_copy(const sipc_param_record* param, sipc_param_record** copy_out);
void sipc_param_destroy(sipc_param_record* param);
// Appends a parameter taking over name and value (both trimmed); 0 or -4 (both freed).
int sipc_param_list_append(sipc_list_head* list, char* name, char* value);
// Removes and destroys every parameter; the head stays.
void sipc_param_list_clear(sipc_list_head* list);
// First parameter whose name equals name ignoring case: 0; -1 not found; -2 no name.
int sipc_param_list_find(const sipc_list_head* list, const char* name,
                         sipc_param_record** param_out);
// The first `wanted` in text when it comes before the first `stop` (any position when
// stop is 0 or absent); null otherwise.
const char* sipc_find_before(const char* text, char wanted, char stop);
