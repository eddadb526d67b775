// SDP session descriptions: the record of one description with its element records,
// creating and destroying them, reading SDP text into a record, writing a record back as
// text and copying a record.
//
// Every value is kept as the text that stood in the SDP line: nothing is converted or
// trimmed. Texts are NUL-terminated and allocated through the allocation hooks
// (sipcore/alloc.h); lists are sipc_list_head values whose elements are pointers. A record
// owns every text, element record and list node it holds, and destroying it releases all
// of them. An optional field is null when absent.
//
// Typical use:
//   sdp_message_record* sdp = nullptr;
//   if (sdp_message_create(&sdp) == 0 && sdp_message_parse_text(sdp, body) == 0) { ... }
//   sdp_message_destroy(sdp);  // also after a failed parse
//
// The reader is strict up to the first t= line (every line must stand in its place) and
// lenient after it: a line that fits nowhere, or an empty line, ends the description there
// and what follows is not read. Any malformed line, one longer than SDP_LINE_MAX bytes or
// a NUL byte inside the text fails the read with -1.
#pragma once

#include <cstddef>

#include "sipcore/list.h"

// Longest line the reader accepts, from the start of the line to its CR or LF.
constexpr std::size_t SDP_LINE_MAX = 4000;

// A c= line.
struct sdp_connection_record {
    char* nettype;   // "IN"
    char* addrtype;  // "IP4", "IP6"
    char* address;
    char* ttl;    // optional: the number after the first "/"
    char* count;  // optional: the number after the second "/"
};

// A b= line.
struct sdp_bandwidth_record {
    char* type;  // "AS", "CT" ...
    char* value;
};

// A t= line with the r= lines that follow it.
struct sdp_time_record {
    char* start;
    char* stop;
    sipc_list_head repeats;  // char*: the r= values in order
};

// A k= line.
struct sdp_key_record {
    char* method;
    char* key;  // optional
};

// An a= line.
struct sdp_attribute_record {
    char* name;
    char* value;  // optional: what follows the first ":"
};

// One media description: an m= line and the lines that follow it.
struct sdp_media_record {
    char* media;  // "audio", "image" ...
    char* port;
    char* port_count;            // optional: the number after "/" in the port field
    char* protocol;              // "RTP/AVP", "udptl" ...
    sipc_list_head payloads;     // char*: the format fields of the m= line in order
    char* information;           // optional i= value
    sipc_list_head connections;  // sdp_connection_record*
    sipc_list_head bandwidths;   // sdp_bandwidth_record*
    sipc_list_head attributes;   // sdp_attribute_record*
    sdp_key_record* key;         // optional
};

// One session description.
struct sdp_message_record {
    char* version;
    char* origin_user;
    char* origin_session_id;
    char* origin_session_version;
    char* origin_nettype;
    char* origin_addrtype;
    char* origin_address;               // the rest of the o= line; may hold spaces
    char* session_name;                 // optional
    char* information;                  // optional, session level
    char* uri;                          // optional
    sipc_list_head emails;              // char*
    sipc_list_head phones;              // char*
    sdp_connection_record* connection;  // optional, session level
    sipc_list_head bandwidths;          // sdp_bandwidth_record*, session level
    sipc_list_head times;               // sdp_time_record*
    char* zone_adjustments;             // optional
    sdp_key_record* key;                // optional, session level
    sipc_list_head attributes;          // sdp_attribute_record*, session level
    sipc_list_head media;               // sdp_media_record*
};

// 0 and an empty record in *sdp_out; -4 (and null) when memory runs out.
[[nodiscard]] int sdp_message_create(sdp_message_record** sdp_out);
// Releases the record with everything it holds; null is ignored.
void sdp_message_destroy(sdp_message_record* sdp);

// Reads a NUL-terminated SDP text into a record from sdp_message_create. 0 when the text
// was accepted, -1 otherwise (also for a null record or text). The record keeps what was
// read before a failure, every element complete; the caller destroys it either way.
[[nodiscard]] int sdp_message_parse_text(sdp_message_record* sdp, const char* text);
// The same on `length` bytes that need no terminator, such as a message body. NUL bytes
// that only pad the end are ignored; any other NUL byte fails the read.
[[nodiscard]] int sdp_message_parse_buffer(sdp_message_record* sdp, const char* data,
                                           std::size_t length);

// Writes the record as SDP text, every line ended by CR LF. 0 and a new text in *text_out
// (release it with sipc_mem_release); -1 when a required field is missing or a field holds
// a CR or LF; -4 when memory runs out. On failure *text_out is null.
[[nodiscard]] int sdp_message_to_str(const sdp_message_record* sdp, char** text_out);

// A copy made by writing the record and reading the text back. 0 and the copy in
// *copy_out; -1 (and null) when either step fails.
[[nodiscard]] int sdp_message_clone(const sdp_message_record* sdp, sdp_message_record** copy_out);

// Element records: create gives 0 and an empty record, or -4 and null; destroy releases a
// record with everything it owns and ignores null.
[[nodiscard]] int sdp_connection_create(sdp_connection_record** out);
[[nodiscard]] int sdp_bandwidth_create(sdp_bandwidth_record** out);
[[nodiscard]] int sdp_time_create(sdp_time_record** out);
[[nodiscard]] int sdp_key_create(sdp_key_record** out);
[[nodiscard]] int sdp_attribute_create(sdp_attribute_record** out);
[[nodiscard]] int sdp_media_create(sdp_media_record** out);
void sdp_connection_destroy(sdp_connection_record* connection);
void sdp_bandwidth_destroy(sdp_bandwidth_record* bandwidth);
void sdp_time_destroy(sdp_time_record* time);
void sdp_key_destroy(sdp_key_record* key);
void sdp_attribute_destroy(sdp_attribute_record* attribute);
void sdp_media_destroy(sdp_media_record* media);
