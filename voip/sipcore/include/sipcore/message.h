// The SIP message record: one request or response in memory, with its start line, one
// field per known header (a list for the headers that may repeat), the extension
// headers, the bodies, the cached text of its last serialization, and the fields the
// upper layers set for sending.
//
// Life cycle: sipc_message_create (property 3) -> filled by the parser or field by field
// (any header add sets property 2) -> sipc_message_format caches the text (property 1)
// -> changed and marked dirty (2) -> ... -> sipc_message_destroy by its last owner. The
// start-line setters and direct field changes leave the property alone: code that
// changes a serialized message otherwise calls sipc_message_mark_dirty.
#pragma once

#include "sipcore/list.h"
#include "sipcore/url.h"

struct sipc_call_id_record;
struct sipc_cseq_record;
struct sipc_content_type_record;
struct sipc_name_addr;
struct sipc_text_value;
struct sipc_replaces_record;

constexpr int SIPC_AUTH_USERNAME_SIZE = 40;
constexpr int SIPC_OUTBOUND_ADDRESS_SIZE = 128;

// Values of sipc_message_record::property.
constexpr int SIPC_PROPERTY_CACHED = 1;
constexpr int SIPC_PROPERTY_CHANGED = 2;
constexpr int SIPC_PROPERTY_NEW = 3;

struct sipc_message_record {
    char* version;  // such as "SIP/2.0"
    sipc_url req_uri;
    char* method;  // null in a response
    int status;    // 0 in a request
    char* reason;
    sipc_list_head accept_list;                     // sipc_content_type_record
    sipc_list_head accept_encoding_list;            // sipc_accept_encoding_record
    sipc_list_head accept_language_list;            // sipc_accept_encoding_record
    sipc_list_head alert_info_list;                 // sipc_call_info_record
    sipc_list_head allow_list;                      // sipc_text_value
    sipc_list_head authentication_info_list;        // sipc_authentication_info_record
    sipc_list_head authorization_list;              // sipc_authorization_record
    sipc_call_id_record* call_id;                   //
    sipc_list_head call_info_list;                  // sipc_call_info_record
    sipc_list_head contact_list;                    // sipc_name_addr
    sipc_list_head content_encoding_list;           // sipc_text_value
    sipc_text_value* content_length;                // as received or set
    sipc_content_type_record* content_type;         //
    sipc_cseq_record* cseq;                         //
    sipc_list_head error_info_list;                 // sipc_call_info_record
    sipc_name_addr* from;                           //
    sipc_text_value* mime_version;                  //
    sipc_list_head proxy_authenticate_list;         // sipc_www_authenticate_record
    sipc_list_head proxy_authentication_info_list;  // sipc_authentication_info_record
    sipc_list_head proxy_authorization_list;        // sipc_authorization_record
    sipc_list_head record_route_list;               // sipc_name_addr
    sipc_list_head route_list;                      // sipc_name_addr
    sipc_list_head service_route_list;              // sipc_text_value
    sipc_name_addr* to;                             //
    sipc_list_head via_list;                        // sipc_via_record, top first
    sipc_list_head www_authenticate_list;           // sipc_www_authenticate_record
    sipc_replaces_record* replaces;                 //
    sipc_list_head extension_headers;               // sipc_header_record, in text order
    sipc_list_head bodies;                          // sipc_body_record
    int property;                                   // SIPC_PROPERTY_*
    char* cached_text;                              // bytes of the last serialization
    int cached_length;
    char auth_username[SIPC_AUTH_USERNAME_SIZE];
    int outbound_port;  // 0: none
    char outbound_address[SIPC_OUTBOUND_ADDRESS_SIZE];
    int line;
    int out_socket;
};

// A new empty message (property 3); 0 or -4.
int sipc_message_create(sipc_message_record** message_out);
// Frees the message and everything it holds; null is ignored.
void sipc_message_destroy(sipc_message_record* message);
// Frees every header and body of a message but its Via list, From, To, Call-ID and CSeq,
// and its cached text; start line and request URI stay. What a server transaction still
// needs of its request once it has answered for good. The message is marked changed.
void sipc_message_keep_key_headers(sipc_message_record* message);
// A deep copy, cached text included; 0, -2, or -4 / the first failing part's code (no copy).
int sipc_message_copy(const sipc_message_record* message, sipc_message_record** copy_out);

// Start line: the setters take the text over (a text stored before is not released).
void sipc_message_version_set(sipc_message_record* message, char* text);
void sipc_message_method_set(sipc_message_record* message, char* text);
void sipc_message_reason_set(sipc_message_record* message, char* text);
void sipc_message_status_set(sipc_message_record* message, int code);
char* sipc_message_version_get(const sipc_message_record* message);
char* sipc_message_method_get(const sipc_message_record* message);
char* sipc_message_reason_get(const sipc_message_record* message);
int sipc_message_status_get(const sipc_message_record* message);
sipc_url* sipc_message_uri_get(sipc_message_record* message);
// Moves a URI record (with its lists) into req_uri.
void sipc_message_uri_set(sipc_message_record* message, const sipc_url* url);

// The property; -2 for no message.
int sipc_message_property_get(const sipc_message_record* message);
// Property 2: the next serialization rebuilds the text; 0, -2.
int sipc_message_mark_dirty(sipc_message_record* message);

// Sets the outbound proxy to send to when port is not 0; 0, -2 for no message or
// address, -5 for an address longer than 127 characters (nothing changes then).
int sipc_message_outbound_set(sipc_message_record* message, const char* address, int port);
// Sets the user name whose credentials answer challenges; 0, -2, or -5 for a name
// longer than 39 characters (nothing changes then).
int sipc_message_auth_username_set(sipc_message_record* message, const char* name);

// The element at position of a header list: the position, or -1 (element none).
int sipc_message_list_item_at(const sipc_list_head* list, int position, void** element_out);
