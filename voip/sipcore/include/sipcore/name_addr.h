// Name-address headers: From, To, Contact, Route and Record-Route share one record (an
// optional display name, a SIP URI by value and header parameters); Service-Route is
// kept as unparsed text. A Contact "*" is the wildcard: its display name holds the text
// and its URI stays empty.
#pragma once

#include "sipcore/list.h"
#include "sipcore/url.h"

struct sipc_message_record;
struct sipc_text_value;

struct sipc_name_addr {
    char* display_name;  // as written; a quoted one keeps its quotes
    sipc_url url;
    sipc_list_head params;  // header parameters after the URI
};

int sipc_name_addr_create(sipc_name_addr** out);
void sipc_name_addr_destroy(sipc_name_addr* record);
// 0, -2, -5, -4 or the URI parser's result.
int sipc_name_addr_parse_text(sipc_name_addr* record, const char* text);
// "display <uri>;params" (the URI always in angle brackets).
int sipc_name_addr_format(const sipc_name_addr* record, char** text_out);
int sipc_name_addr_copy(const sipc_name_addr* record, sipc_name_addr** copy_out);
// The "tag" parameter of a name-address (a From or To): its record; null for no record or
// no tag.
const sipc_param_record* sipc_name_addr_tag_param(const sipc_name_addr* record);
// Its value; null for no record, no tag or a tag without value.
const char* sipc_name_addr_tag(const sipc_name_addr* record);
// 0 when the "tag" parameters agree (both absent, or equal), -1 when not; -2.
int sipc_name_addr_same_tag(const sipc_name_addr* a, const sipc_name_addr* b);
// 0 when URI user, URI host and tag agree, -1 when not; -2.
int sipc_name_addr_compare(const sipc_name_addr* a, const sipc_name_addr* b);
char* sipc_name_addr_display_name_get(const sipc_name_addr* record);
void sipc_name_addr_display_name_set(sipc_name_addr* record, char* text);
sipc_url* sipc_name_addr_url_get(sipc_name_addr* record);
// Copies a URI record by value: its lists are then shared with the source.
void sipc_name_addr_url_set(sipc_name_addr* record, const sipc_url* url);
int sipc_name_addr_param_at(const sipc_name_addr* record, int position,
                            sipc_param_record** param_out);

// From and To (single: a second add gives -5 and keeps the first).
int sipc_message_add_from(sipc_message_record* message, const char* text);
sipc_name_addr* sipc_message_from_header(const sipc_message_record* message);
int sipc_message_add_to(sipc_message_record* message, const char* text);
sipc_name_addr* sipc_message_to_header(const sipc_message_record* message);
int sipc_to_create(sipc_name_addr** out);
void sipc_to_destroy(sipc_name_addr* record);
int sipc_to_parse_text(sipc_name_addr* record, const char* text);
int sipc_to_format(const sipc_name_addr* record, char** text_out);
int sipc_to_copy(const sipc_name_addr* record, sipc_name_addr** copy_out);
int sipc_to_same_tag(const sipc_name_addr* a, const sipc_name_addr* b);

// Contact.
int sipc_message_add_contact(sipc_message_record* message, const char* text);
// Adds a Contact with the parameter "isfocus".
int sipc_message_add_focus_contact(sipc_message_record* message, const char* text);
// Adds a Contact with the parameter "expires" set to seconds.
int sipc_message_add_contact_expires(sipc_message_record* message, const char* text, int seconds);
int sipc_message_contact_at(const sipc_message_record* message, int position,
                            sipc_name_addr** contact_out);
int sipc_contact_create(sipc_name_addr** out);
void sipc_contact_destroy(sipc_name_addr* record);
int sipc_contact_parse_text(sipc_name_addr* record, const char* text);
int sipc_contact_format(const sipc_name_addr* record, char** text_out);
int sipc_contact_copy(const sipc_name_addr* record, sipc_name_addr** copy_out);

// Route and Record-Route.
int sipc_message_add_route(sipc_message_record* message, const char* text);
int sipc_message_route_at(const sipc_message_record* message, int position,
                          sipc_name_addr** route_out);
int sipc_route_create(sipc_name_addr** out);
void sipc_route_destroy(sipc_name_addr* record);
int sipc_route_parse_text(sipc_name_addr* record, const char* text);
int sipc_route_format(const sipc_name_addr* record, char** text_out);
int sipc_message_add_record_route(sipc_message_record* message, const char* text);
int sipc_message_record_route_at(const sipc_message_record* message, int position,
                                 sipc_name_addr** route_out);
int sipc_record_route_create(sipc_name_addr** out);
void sipc_record_route_destroy(sipc_name_addr* record);
int sipc_record_route_parse_text(sipc_name_addr* record, const char* text);
int sipc_record_route_format(const sipc_name_addr* record, char** text_out);

// A stand-alone route set.
int sipc_route_list_create(sipc_list_head** list_out);
// Parses a Route value and appends it: the new count; 0 for an empty text; -1 on failure.
int sipc_route_list_add(sipc_list_head* list, const char* text);
int sipc_route_list_at(const sipc_list_head* list, int position, sipc_name_addr** route_out);
void sipc_route_list_destroy(sipc_list_head* list);

// Service-Route, kept as text.
int sipc_message_set_service_route(sipc_message_record* message, const char* text);
int sipc_service_route_clone(const sipc_text_value* value, sipc_text_value** copy_out);
void sipc_service_routes_free(sipc_text_value* value);
int sipc_service_route_format(const sipc_text_value* value, char** text_out);
