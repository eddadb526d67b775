// SDP records: creation and destruction of a description and of its element records.
#include "sdp_detail.h"

namespace {

using sdp_detail::allocZeroed;

// Creates zeroed records and takes them apart again, each destroy function releasing the owned
// texts and nested records before the record itself. Creation gives -2 for a null out pointer and
// -4 when memory runs out, with null stored in the latter case. Destroying a description reaches
// everything below it, down to the attributes of each media, so no part may be released separately
// while still linked.
template <class T>
int create(T** out) {
    if (out == nullptr) return -2;
    *out = allocZeroed<T>();
    return *out != nullptr ? 0 : -4;
}

// Turns a typed destroy function into the void pointer callback that the list clearing takes. T
// must be the type the list really holds, as the cast checks nothing.
template <class T, void (*destroy)(T*)>
void releaseAs(void* element) {
    destroy(static_cast<T*>(element));
}

// Used for lists of records that own further texts; lists of plain texts go through
// sipc_list_clear_free instead.
void clearConnections(sipc_list_head* list) {
    sipc_list_clear_with(list, releaseAs<sdp_connection_record, sdp_connection_destroy>);
}
void clearBandwidths(sipc_list_head* list) {
    sipc_list_clear_with(list, releaseAs<sdp_bandwidth_record, sdp_bandwidth_destroy>);
}
void clearAttributes(sipc_list_head* list) {
    sipc_list_clear_with(list, releaseAs<sdp_attribute_record, sdp_attribute_destroy>);
}

}  // namespace

int sdp_message_create(sdp_message_record** sdp_out) {
    return create(sdp_out);
}
int sdp_connection_create(sdp_connection_record** out) {
    return create(out);
}
int sdp_bandwidth_create(sdp_bandwidth_record** out) {
    return create(out);
}
int sdp_time_create(sdp_time_record** out) {
    return create(out);
}
int sdp_key_create(sdp_key_record** out) {
    return create(out);
}
int sdp_attribute_create(sdp_attribute_record** out) {
    return create(out);
}
int sdp_media_create(sdp_media_record** out) {
    return create(out);
}

// A null record is accepted, so an empty slot can be passed, as replace does when the session had
// no connection yet.
void sdp_connection_destroy(sdp_connection_record* connection) {
    if (connection == nullptr) return;
    sipc_mem_release(connection->nettype);
    sipc_mem_release(connection->addrtype);
    sipc_mem_release(connection->address);
    // TTL and count are null when the c= line had no such parts.
    sipc_mem_release(connection->ttl);
    sipc_mem_release(connection->count);
    sipc_mem_release(connection);
}

void sdp_bandwidth_destroy(sdp_bandwidth_record* bandwidth) {
    if (bandwidth == nullptr) return;
    sipc_mem_release(bandwidth->type);
    sipc_mem_release(bandwidth->value);
    sipc_mem_release(bandwidth);
}

void sdp_time_destroy(sdp_time_record* time) {
    if (time == nullptr) return;
    sipc_mem_release(time->start);
    sipc_mem_release(time->stop);
    // The repeats are plain texts, so freeing the elements is enough.
    sipc_list_clear_free(&time->repeats);
    sipc_mem_release(time);
}

void sdp_key_destroy(sdp_key_record* key) {
    if (key == nullptr) return;
    sipc_mem_release(key->method);
    sipc_mem_release(key->key);
    sipc_mem_release(key);
}

void sdp_attribute_destroy(sdp_attribute_record* attribute) {
    if (attribute == nullptr) return;
    sipc_mem_release(attribute->name);
    sipc_mem_release(attribute->value);
    sipc_mem_release(attribute);
}

// Does not unlink the media from a description's list; a caller that destroys a linked one must
// also delete its node, as replaceFirstMedia does.
void sdp_media_destroy(sdp_media_record* media) {
    if (media == nullptr) return;
    sipc_mem_release(media->media);
    sipc_mem_release(media->port);
    sipc_mem_release(media->port_count);
    sipc_mem_release(media->protocol);
    sipc_list_clear_free(&media->payloads);
    sipc_mem_release(media->information);
    clearConnections(&media->connections);
    clearBandwidths(&media->bandwidths);
    clearAttributes(&media->attributes);
    // The key is a single record rather than a list, and null when the media has none.
    sdp_key_destroy(media->key);
    sipc_mem_release(media);
}

void sdp_message_destroy(sdp_message_record* sdp) {
    if (sdp == nullptr) return;
    // A text field added to the description must be listed here too, or it leaks.
    char* texts[] = {sdp->version,           sdp->origin_user,
                     sdp->origin_session_id, sdp->origin_session_version,
                     sdp->origin_nettype,    sdp->origin_addrtype,
                     sdp->origin_address,    sdp->session_name,
                     sdp->information,       sdp->uri,
                     sdp->zone_adjustments};
    for (char* text : texts) sipc_mem_release(text);
    sipc_list_clear_free(&sdp->emails);
    sipc_list_clear_free(&sdp->phones);
    sdp_connection_destroy(sdp->connection);
    clearBandwidths(&sdp->bandwidths);
    // Each time record takes its own list of repeats with it.
    sipc_list_clear_with(&sdp->times, releaseAs<sdp_time_record, sdp_time_destroy>);
    sdp_key_destroy(sdp->key);
    clearAttributes(&sdp->attributes);
    // Each media releases its own connections, bandwidths, attributes and key, apart from those of
    // the session above.
    sipc_list_clear_with(&sdp->media, releaseAs<sdp_media_record, sdp_media_destroy>);
    sipc_mem_release(sdp);
}
