// The Via header: record, parser and text form (bracketed IPv6 hosts), copy, comparison
// and the message's Via list (top Via first).
#pragma once

#include "sipcore/list.h"

struct sipc_message_record;

struct sipc_via_record {
    char* version;   // such as "2.0"
    char* protocol;  // such as "UDP"
    char* host;      // sent-by host, IPv6 without brackets
    char* port;      // sent-by port text, may be null
    char* comment;   // text between "(" and ")", may be null
    sipc_list_head params;
};

int sipc_via_create(sipc_via_record** out);
void sipc_via_destroy(sipc_via_record* via);
int sipc_via_parse_text(sipc_via_record* via, const char* text);
int sipc_via_format(const sipc_via_record* via, char** text_out);
int sipc_via_copy(const sipc_via_record* via, sipc_via_record** copy_out);
// 0 when both format to the same text, -1 when not; -2, or the format error.
int sipc_via_compare(const sipc_via_record* a, const sipc_via_record* b);
int sipc_message_add_via(sipc_message_record* message, const char* text);
// Inserts before all other Vias; -2 for a null text, -5 for an empty one.
int sipc_message_add_top_via(sipc_message_record* message, const char* text);
int sipc_message_via_at(const sipc_message_record* message, int position,
                        sipc_via_record** via_out);
char* sipc_via_version_get(const sipc_via_record* via);
void sipc_via_version_set(sipc_via_record* via, char* text);
char* sipc_via_protocol_get(const sipc_via_record* via);
void sipc_via_protocol_set(sipc_via_record* via, char* text);
char* sipc_via_host_get(const sipc_via_record* via);
void sipc_via_host_set(sipc_via_record* via, char* text);
char* sipc_via_port_get(const sipc_via_record* via);
void sipc_via_port_set(sipc_via_record* via, char* text);
char* sipc_via_comment_get(const sipc_via_record* via);
// The value of the Via's "branch" parameter; null without Via, parameter or value.
const char* sipc_via_branch(const sipc_via_record* via);
void sipc_via_comment_set(sipc_via_record* via, char* text);
