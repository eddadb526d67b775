// The pieces every typed header value is made of: the parameter-tail reader, the
// readers of name=value items of the authentication headers, the extension header (any
// header the header table does not know) and the single-text header value.
//
// Every header family has create, destroy, parse, format and copy operations on its
// record, and add and at-position operations on the message. An add with a null or
// empty text adds nothing and gives 0; an add sets the message's property to 2; every
// format operation returns a new text that the caller releases with sipc_mem_release.
#pragma once

#include "sipcore/list.h"
#include "sipcore/url.h"

struct sipc_message_record;

// An extension header: name and value (value may be null).
struct sipc_header_record {
    char* name;
    char* value;
};

// A header value that is one text.
struct sipc_text_value {
    char* value;
};

// Appends the parameters of a tail that starts at its ";"; 0, -5, -4.
int sipc_generic_param_parse(sipc_list_head* list, const char* text);
const char* sipc_param_name_get(const sipc_param_record* param);
const char* sipc_param_value_get(const sipc_param_record* param);
void sipc_param_name_set(sipc_param_record* param, char* text);
void sipc_param_value_set(sipc_param_record* param, char* text);

// Readers of comma-separated name=value lists: when the parameter at position is
// `name`, store a new text in value_out; next_out is where to go on (null: list ended).
// 0 (read, or not this parameter), -5, -4.
int sipc_quoted_param_read(const char* name, const char* position, char** value_out,
                           const char** next_out);
int sipc_token_param_read(const char* name, const char* position, char** value_out,
                          const char** next_out);
// The same, leaving a field that already holds a text alone (the first occurrence wins).
int sipc_quoted_param_set(const char* name, const char* position, char** field,
                          const char** next_out);
int sipc_token_param_set(const char* name, const char* position, char** field,
                         const char** next_out);

// Extension headers: -2 without message or name; name and value are stored trimmed.
int sipc_message_add_header(sipc_message_record* message, const char* name, const char* value);
int sipc_message_replace_header(sipc_message_record* message, const char* name, const char* value);
int sipc_message_add_top_header(sipc_message_record* message, const char* name, const char* value);
// The first extension header from start on whose name equals name ignoring case: its
// position, or -1 (header none).
int sipc_message_find_header(const sipc_message_record* message, const char* name, int start,
                             sipc_header_record** header_out);
int sipc_message_header_at(const sipc_message_record* message, int position,
                           sipc_header_record** header_out);
int sipc_header_create(sipc_header_record** header_out);
void sipc_header_destroy(sipc_header_record* header);
// "Name: value" with the first letter upper-cased; -2 without header or name.
int sipc_header_format(const sipc_header_record* header, char** text_out);
int sipc_header_copy(const sipc_header_record* header, sipc_header_record** copy_out);
char* sipc_header_name_get(const sipc_header_record* header);
void sipc_header_name_set(sipc_header_record* header, char* text);
char* sipc_header_value_get(const sipc_header_record* header);
void sipc_header_value_set(sipc_header_record* header, char* text);

// Single-text values: parse keeps an exact copy of a non-empty text.
int sipc_text_value_create(sipc_text_value** value_out);
int sipc_text_value_parse_text(sipc_text_value* value, const char* text);
int sipc_text_value_format(const sipc_text_value* value, char** text_out);
int sipc_text_value_copy(const sipc_text_value* value, sipc_text_value** copy_out);
void sipc_text_value_destroy(sipc_text_value* value);
