// Message bodies: one plain body, or the parts of a multipart body, each with its own
// header lines and content type.
#pragma once

#include <cstddef>

#include "sipcore/list.h"

struct sipc_message_record;
struct sipc_content_type_record;

struct sipc_body_record {
    char* data;                              // the bytes, followed by one uncounted NUL
    std::size_t length;                      // number of bytes
    sipc_list_head* headers;                 // sipc_header_record: the part's own headers
    sipc_content_type_record* content_type;  // the part's own, may be null
};

int sipc_body_create(sipc_body_record** body_out);
// Copies length bytes; -2 without body, bytes or header list; -4.
int sipc_body_set_data(sipc_body_record* body, const char* bytes, std::size_t length);
int sipc_body_set_content_type(sipc_body_record* body, const char* text);
int sipc_body_add_header(sipc_body_record* body, const char* name, const char* value);
// Reads one MIME part (header lines, an empty line, data); 0, -2, -5, -4.
int sipc_body_parse_mime(sipc_body_record* body, const char* text, std::size_t length);
// The part's content type and headers (when any) and an empty line, then the data; a
// new buffer (no terminator counted) and its length.
int sipc_body_format(const sipc_body_record* body, char** text_out, std::size_t* length_out);
void sipc_body_destroy(sipc_body_record* body);
// -2 for no body or a body of length 0.
int sipc_body_copy(const sipc_body_record* body, sipc_body_record** copy_out);
// Adds a body of length bytes; a zero-length body is not added (0).
int sipc_message_add_body(sipc_message_record* message, const char* bytes, std::size_t length);
int sipc_message_add_body_mime(sipc_message_record* message, const char* text, std::size_t length);
int sipc_message_body_at(const sipc_message_record* message, int position,
                         sipc_body_record** body_out);
