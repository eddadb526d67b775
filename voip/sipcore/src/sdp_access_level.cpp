// SDP accessors of the lines that exist at both levels: connections, bandwidths, keys and
// attributes, with level -1 for the session and 0, 1, 2 ... for the media.
#include <cstring>

#include "sdp_detail.h"
#include "sipcore/sdp_accessors.h"

namespace {

using namespace sdp_detail;

// The fields of one level. At the session level the connection is a single slot; at a
// media level it is a list.
struct Level {
    // Each member points into the description or media itself, not to a copy, so writing through
    // it changes the stored value. The pointers hold only while that description or media exists.
    char** information = nullptr;
    sdp_connection_record** connection = nullptr;  // session level only
    sipc_list_head* connections = nullptr;         // media level only
    sipc_list_head* bandwidths = nullptr;
    sdp_key_record** key = nullptr;
    sipc_list_head* attributes = nullptr;
};

// 0 and the level's fields; -1 no such media; -2 without description.
int levelOf(const sdp_message_record* constSdp, int level, Level* out) {
    if (constSdp == nullptr) return -2;
    // The getters take the description as const but lend its stored values.
    auto* sdp = const_cast<sdp_message_record*>(constSdp);
    if (level == -1) {
        *out = {&sdp->information, &sdp->connection, nullptr,
                &sdp->bandwidths,  &sdp->key,        &sdp->attributes};
        return 0;
    }
    // Levels other than -1 are used directly as media positions: level 0 is the first media.
    sdp_media_record* media = mediaAt(sdp, level);
    if (media == nullptr) return -1;
    *out = {&media->information, nullptr,     &media->connections,
            &media->bandwidths,  &media->key, &media->attributes};
    return 0;
}

// Reads one entry from the list that the member pointer names. A level that does not exist and a
// position without an entry both come back as null.
template <class T>
T* elementAt(const sdp_message_record* sdp, int level, sipc_list_head* Level::*list, int pos) {
    Level fields;
    if (levelOf(sdp, level, &fields) != 0) return nullptr;
    return static_cast<T*>(sipc_list_element_at(fields.*list, pos));
}

// Appends an element with the given fields to one of the level's lists.
template <class T>
int addToLevel(sdp_message_record* sdp, int level, sipc_list_head* Level::*list, const T& fields) {
    // The chosen list must exist at this level. Level::connections is null for the session, which
    // is why sdp_message_connection_add sends level -1 to setAtLevel instead.
    Level found;
    if (int status = levelOf(sdp, level, &found); status != 0) return status;
    T* element = appendEmpty<T>(found.*list);
    // On -2, -1 or -4 nothing was stored, so the texts inside fields are still the caller's to
    // deal with. On success the element holds the same pointers, not copies.
    if (element == nullptr) return -4;
    *element = fields;
    return 0;
}

// Puts a new element with the given fields into a single slot of the level.
template <class T>
int setAtLevel(sdp_message_record* sdp, int level, T** Level::*slot, const T& fields) {
    // The slot must exist at this level: Level::connection is null for a media, Level::key is set
    // at both.
    Level found;
    if (int status = levelOf(sdp, level, &found); status != 0) return status;
    // Allocated before the slot is touched, so when memory runs out the old element stays in
    // place.
    T* element = allocZeroed<T>();
    if (element == nullptr) return -4;
    *element = fields;
    replace(*(found.*slot), element);
    return 0;
}

}  // namespace

// The text is handed over as a pointer, without a copy. A nonzero status means it was not stored.
int sdp_message_info_set(sdp_message_record* sdp, int level, char* information) {
    Level fields;
    int status = levelOf(sdp, level, &fields);
    if (status == 0) replace(*fields.information, information);
    return status;
}
// Null means either that the level does not exist or that it has no information line;
// sdp_message_beyond_media tells the two apart.
char* sdp_message_info_get(const sdp_message_record* sdp, int level) {
    Level fields;
    return levelOf(sdp, level, &fields) == 0 ? *fields.information : nullptr;
}

// At the session level a new connection takes the place of the old one; at a media level it joins
// those already there.
int sdp_message_connection_add(sdp_message_record* sdp, int level, char* nettype, char* addrtype,
                               char* address, char* ttl, char* count) {
    const sdp_connection_record fields{nettype, addrtype, address, ttl, count};
    if (level == -1) return setAtLevel(sdp, level, &Level::connection, fields);
    return addToLevel(sdp, level, &Level::connections, fields);
}

// At the session level pos is ignored: with level -1, positions 0 and 5 give the same record. A
// loop over positions until null must therefore be kept to media levels.
sdp_connection_record* sdp_message_connection_at(const sdp_message_record* sdp, int level,
                                                 int pos) {
    Level fields;
    if (levelOf(sdp, level, &fields) != 0) return nullptr;
    // Only the session level fills this pointer, so it tells which kind of level was found. The
    // slot behind it may still be null when there is no connection line.
    if (fields.connection != nullptr) return *fields.connection;
    return static_cast<sdp_connection_record*>(sipc_list_element_at(fields.connections, pos));
}

namespace {
// Shared by the five getters below, which differ only in the member they pass. The text is lent
// from the stored record.
char* connectionField(const sdp_message_record* sdp, int level, int pos,
                      char* sdp_connection_record::*field) {
    sdp_connection_record* connection = sdp_message_connection_at(sdp, level, pos);
    return connection != nullptr ? connection->*field : nullptr;
}
}  // namespace

char* sdp_message_connection_nettype_get(const sdp_message_record* sdp, int level, int pos) {
    return connectionField(sdp, level, pos, &sdp_connection_record::nettype);
}
char* sdp_message_connection_addrtype_get(const sdp_message_record* sdp, int level, int pos) {
    return connectionField(sdp, level, pos, &sdp_connection_record::addrtype);
}
char* sdp_message_connection_address_get(const sdp_message_record* sdp, int level, int pos) {
    return connectionField(sdp, level, pos, &sdp_connection_record::address);
}
char* sdp_message_connection_ttl_get(const sdp_message_record* sdp, int level, int pos) {
    return connectionField(sdp, level, pos, &sdp_connection_record::ttl);
}
char* sdp_message_connection_count_get(const sdp_message_record* sdp, int level, int pos) {
    return connectionField(sdp, level, pos, &sdp_connection_record::count);
}

// Both levels keep bandwidths in a list, so no split by level is needed here, unlike for
// connections.
int sdp_message_bandwidth_add(sdp_message_record* sdp, int level, char* type, char* value) {
    return addToLevel(sdp, level, &Level::bandwidths, sdp_bandwidth_record{type, value});
}
sdp_bandwidth_record* sdp_message_bandwidth_at(const sdp_message_record* sdp, int level, int pos) {
    return elementAt<sdp_bandwidth_record>(sdp, level, &Level::bandwidths, pos);
}
// Null covers a missing level, a missing entry and an entry without a type.
char* sdp_message_bandwidth_type_get(const sdp_message_record* sdp, int level, int pos) {
    sdp_bandwidth_record* bandwidth = sdp_message_bandwidth_at(sdp, level, pos);
    return bandwidth != nullptr ? bandwidth->type : nullptr;
}
char* sdp_message_bandwidth_value_get(const sdp_message_record* sdp, int level, int pos) {
    sdp_bandwidth_record* bandwidth = sdp_message_bandwidth_at(sdp, level, pos);
    return bandwidth != nullptr ? bandwidth->value : nullptr;
}

// A level has one key slot, so a second call replaces the first key rather than adding another.
int sdp_message_key_add(sdp_message_record* sdp, int level, char* method, char* key) {
    return setAtLevel(sdp, level, &Level::key, sdp_key_record{method, key});
}
char* sdp_message_key_method_get(const sdp_message_record* sdp, int level) {
    Level fields;
    // The order matters: fields.key is set only when levelOf succeeds, and the slot it points to
    // is null while the level has no key.
    if (levelOf(sdp, level, &fields) != 0 || *fields.key == nullptr) return nullptr;
    return (*fields.key)->method;
}
char* sdp_message_key_value_get(const sdp_message_record* sdp, int level) {
    Level fields;
    if (levelOf(sdp, level, &fields) != 0 || *fields.key == nullptr) return nullptr;
    return (*fields.key)->key;
}

// Names are not checked for duplicates, so one level can hold several attributes of the same name,
// such as rtpmap.
int sdp_message_attribute_add(sdp_message_record* sdp, int level, char* name, char* value) {
    return addToLevel(sdp, level, &Level::attributes, sdp_attribute_record{name, value});
}
sdp_attribute_record* sdp_message_attribute_at(const sdp_message_record* sdp, int level, int pos) {
    return elementAt<sdp_attribute_record>(sdp, level, &Level::attributes, pos);
}
char* sdp_message_attribute_name_get(const sdp_message_record* sdp, int level, int pos) {
    sdp_attribute_record* attribute = sdp_message_attribute_at(sdp, level, pos);
    return attribute != nullptr ? attribute->name : nullptr;
}
// Null also stands for an attribute stored without a value; the name getter shows whether the
// entry is there.
char* sdp_message_attribute_value_get(const sdp_message_record* sdp, int level, int pos) {
    sdp_attribute_record* attribute = sdp_message_attribute_at(sdp, level, pos);
    return attribute != nullptr ? attribute->value : nullptr;
}

// Removes every attribute of that exact name, case included. From rtpmap, fmtp, rtpmap, the name
// "rtpmap" leaves only fmtp. The result is 0 even when nothing matched.
int sdp_message_attribute_delete_named(sdp_message_record* sdp, int level, const char* name) {
    Level fields;
    // The level is checked before the name, so a missing media gives -1 even when name is null.
    if (int status = levelOf(sdp, level, &fields); status != 0) return status;
    if (name == nullptr) return -2;
    sipc_list_cursor cursor;
    auto* attribute =
        static_cast<sdp_attribute_record*>(sipc_list_cursor_first(fields.attributes, &cursor));
    while (attribute != nullptr) {
        if (attribute->name != nullptr && std::strcmp(attribute->name, name) == 0) {
            sdp_attribute_destroy(attribute);
            // Removing already yields the element that follows, so the cursor must not also be
            // moved on: that would skip the second of two neighbouring matches.
            attribute = static_cast<sdp_attribute_record*>(sipc_list_cursor_remove(&cursor));
        } else {
            attribute = static_cast<sdp_attribute_record*>(sipc_list_cursor_next(&cursor));
        }
    }
    return 0;
}

// Position -1 deletes by name; with other positions the name is not looked at. A position without
// an attribute changes nothing and still returns 0.
int sdp_message_attribute_delete(sdp_message_record* sdp, int level, const char* name, int pos) {
    if (pos == -1) return sdp_message_attribute_delete_named(sdp, level, name);
    Level fields;
    if (int status = levelOf(sdp, level, &fields); status != 0) return status;
    auto* attribute =
        static_cast<sdp_attribute_record*>(sipc_list_element_at(fields.attributes, pos));
    if (attribute != nullptr) {
        // The element is destroyed through the pointer fetched above, before its list entry goes:
        // afterwards the same position could name the next attribute.
        sdp_attribute_destroy(attribute);
        sipc_list_delete_at(fields.attributes, pos);
    }
    return 0;
}

// Gives 0 while the level exists, -1 past the last media and -2 without a description, so callers
// can count levels up from 0 until the result is nonzero.
int sdp_message_beyond_media(const sdp_message_record* sdp, int level) {
    Level fields;
    return levelOf(sdp, level, &fields);
}
