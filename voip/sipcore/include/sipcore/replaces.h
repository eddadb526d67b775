// The Replaces header: the Call-ID of a dialog to replace with its "to-tag", "from-tag"
// and "early-only" parameters. Message-level failures are all reported as -1.
#pragma once

#include "sipcore/list.h"

struct sipc_message_record;
struct sipc_call_id_record;

struct sipc_replaces_record {
    sipc_call_id_record* call_id;  // may be null
    sipc_list_head* params;        // allocated with the record
};

int sipc_replaces_create(sipc_replaces_record** out);
void sipc_replaces_destroy(sipc_replaces_record* replaces);
int sipc_replaces_parse_text(sipc_replaces_record* replaces, const char* text);
int sipc_replaces_format(const sipc_replaces_record* replaces, char** text_out);
int sipc_replaces_copy(const sipc_replaces_record* replaces, sipc_replaces_record** copy_out);
int sipc_message_add_replaces(sipc_message_record* message, const char* text);
sipc_replaces_record* sipc_message_replaces_header(const sipc_message_record* message);
sipc_call_id_record* sipc_replaces_call_id_get(const sipc_replaces_record* replaces);
void sipc_replaces_call_id_set(sipc_replaces_record* replaces, sipc_call_id_record* call_id);
int sipc_replaces_to_tag_add(sipc_replaces_record* replaces, const char* value);
int sipc_replaces_from_tag_add(sipc_replaces_record* replaces, const char* value);
const char* sipc_replaces_to_tag_get(const sipc_replaces_record* replaces);
const char* sipc_replaces_from_tag_get(const sipc_replaces_record* replaces);
