// Reading and editing an SDP description one field, list element or media at a time.
//
// Levels: -1 is the session level; 0, 1, 2 ... are the media in order (0 is the first m=
// line). Positions in a list start at 0. Walk every level with
//   for (int level = -1; sdp_message_beyond_media(sdp, level) == 0; ++level) ...
// and a list with its _at operation at positions 0, 1, 2 ... until it gives null.
//
// Ownership: a text or record passed to a set or add operation that returns 0 is stored
// itself and belongs to the description from then on, so it must come from the allocation
// hooks (sipcore/alloc.h); on any other result the caller keeps it. A set operation, and an
// add operation that fills a single slot (the session connection, a key), releases the
// value it replaces. A get operation lends the stored value: it stays valid until the field
// changes or the description is destroyed.
//
// Results of set, add and delete operations: 0 done; -1 the level, media or position does
// not exist; -2 the description is missing (for the media-line operations also the media);
// -4 out of memory. Get operations give the value, or null when the description, level,
// position or field is missing.
#pragma once

#include "sipcore/sdp_message.h"

// Session lines.
int sdp_message_version_set(sdp_message_record* sdp, char* version);
char* sdp_message_version_get(const sdp_message_record* sdp);
int sdp_message_origin_set(sdp_message_record* sdp, char* user, char* session_id,
                           char* session_version, char* nettype, char* addrtype, char* address);
char* sdp_message_origin_user_get(const sdp_message_record* sdp);
char* sdp_message_origin_session_id_get(const sdp_message_record* sdp);
char* sdp_message_origin_session_version_get(const sdp_message_record* sdp);
char* sdp_message_origin_nettype_get(const sdp_message_record* sdp);
char* sdp_message_origin_addrtype_get(const sdp_message_record* sdp);
char* sdp_message_origin_address_get(const sdp_message_record* sdp);
// -1 (not -2) without description.
int sdp_message_session_name_set(sdp_message_record* sdp, char* name);
char* sdp_message_session_name_get(const sdp_message_record* sdp);
int sdp_message_info_set(sdp_message_record* sdp, int level, char* information);
char* sdp_message_info_get(const sdp_message_record* sdp, int level);
int sdp_message_uri_set(sdp_message_record* sdp, char* uri);
char* sdp_message_uri_get(const sdp_message_record* sdp);
int sdp_message_zone_set(sdp_message_record* sdp, char* zone);
char* sdp_message_zone_get(const sdp_message_record* sdp);
int sdp_message_email_add(sdp_message_record* sdp, char* email);
int sdp_message_phone_add(sdp_message_record* sdp, char* phone);
char* sdp_message_email_at(const sdp_message_record* sdp, int pos);
char* sdp_message_phone_at(const sdp_message_record* sdp, int pos);
// Appends a time record with no repeats.
int sdp_message_time_add(sdp_message_record* sdp, char* start, char* stop);
char* sdp_message_time_start_get(const sdp_message_record* sdp, int time_pos);
char* sdp_message_time_stop_get(const sdp_message_record* sdp, int time_pos);
int sdp_message_repeat_add(sdp_message_record* sdp, int time_pos, char* repeat);
char* sdp_message_repeat_at(const sdp_message_record* sdp, int time_pos, int pos);

// Lines that exist at both levels.
// Level -1: the new connection replaces the session connection; else it is appended to
// that media's connections. ttl and count may be null.
int sdp_message_connection_add(sdp_message_record* sdp, int level, char* nettype, char* addrtype,
                               char* address, char* ttl, char* count);
// Level -1: the session connection, whatever the position.
sdp_connection_record* sdp_message_connection_at(const sdp_message_record* sdp, int level, int pos);
char* sdp_message_connection_nettype_get(const sdp_message_record* sdp, int level, int pos);
char* sdp_message_connection_addrtype_get(const sdp_message_record* sdp, int level, int pos);
char* sdp_message_connection_address_get(const sdp_message_record* sdp, int level, int pos);
char* sdp_message_connection_ttl_get(const sdp_message_record* sdp, int level, int pos);
char* sdp_message_connection_count_get(const sdp_message_record* sdp, int level, int pos);
int sdp_message_bandwidth_add(sdp_message_record* sdp, int level, char* type, char* value);
sdp_bandwidth_record* sdp_message_bandwidth_at(const sdp_message_record* sdp, int level, int pos);
char* sdp_message_bandwidth_type_get(const sdp_message_record* sdp, int level, int pos);
char* sdp_message_bandwidth_value_get(const sdp_message_record* sdp, int level, int pos);
// The new key replaces the level's key; key may be null.
int sdp_message_key_add(sdp_message_record* sdp, int level, char* method, char* key);
char* sdp_message_key_method_get(const sdp_message_record* sdp, int level);
char* sdp_message_key_value_get(const sdp_message_record* sdp, int level);
// value may be null.
int sdp_message_attribute_add(sdp_message_record* sdp, int level, char* name, char* value);
sdp_attribute_record* sdp_message_attribute_at(const sdp_message_record* sdp, int level, int pos);
char* sdp_message_attribute_name_get(const sdp_message_record* sdp, int level, int pos);
char* sdp_message_attribute_value_get(const sdp_message_record* sdp, int level, int pos);
// Removes every attribute of the level named exactly name (case counts); -2 also for a
// missing name.
int sdp_message_attribute_delete_named(sdp_message_record* sdp, int level, const char* name);
// Position -1: as sdp_message_attribute_delete_named; else removes the one attribute at
// pos (nothing, and 0, when there is none).
int sdp_message_attribute_delete(sdp_message_record* sdp, int level, const char* name, int pos);
// 0 for level -1 and for an existing media; -1 for any other level; -2 without description.
int sdp_message_beyond_media(const sdp_message_record* sdp, int level);

// Media lines, by media position.
// Appends a media with no payloads and no lines; port_count may be null. 0; -2 without
// description; -4.
int sdp_message_media_add(sdp_message_record* sdp, char* media, char* port, char* port_count,
                          char* protocol);
char* sdp_message_media_type_get(const sdp_message_record* sdp, int pos);
char* sdp_message_media_port_get(const sdp_message_record* sdp, int pos);
char* sdp_message_media_port_count_get(const sdp_message_record* sdp, int pos);
char* sdp_message_media_proto_get(const sdp_message_record* sdp, int pos);
// 0; -2 no such media.
int sdp_message_media_port_set(sdp_message_record* sdp, int pos, char* port);
// 0; -2 no such media; -4.
int sdp_message_payload_add(sdp_message_record* sdp, int pos, char* payload);
char* sdp_message_payload_at(const sdp_message_record* sdp, int pos, int payload_pos);
// 0; -1 no payload there; -2 no such media.
int sdp_message_payload_delete(sdp_message_record* sdp, int pos, int payload_pos);
