// Test support for SDP descriptions: an owning holder, the written text of a record, and a
// one-line dump of every field that tells an absent field from an empty one.
#pragma once

#include <memory>
#include <string>

#include "alloc_probe.h"
#include "sipcore/alloc.h"
#include "sipcore/sdp_message.h"
#include "sipcore/text.h"

namespace sdp_test {

// Lets the smart pointer release records through the library's own destroy function, since they
// come from its allocation hooks and not from new.
struct SdpDestroy {
    void operator()(sdp_message_record* sdp) const { sdp_message_destroy(sdp); }
};
using SdpPtr = std::unique_ptr<sdp_message_record, SdpDestroy>;

// Gives an empty holder when the record cannot be created.
inline SdpPtr makeSdp() {
    sdp_message_record* sdp = nullptr;
    if (sdp_message_create(&sdp) != 0) return nullptr;
    return SdpPtr(sdp);
}

// A record read from text, and the parse result.
struct Parsed {
    SdpPtr sdp;
    int status;
};
// The record is returned for a refused text too, holding what was read before the failure. A
// caller must look at status before relying on the fields.
inline Parsed parse(const std::string& text) {
    SdpPtr sdp = makeSdp();
    int status = sdp_message_parse_buffer(sdp.get(), text.data(), text.size());
    return {std::move(sdp), status};
}

// The written text, or "<status>" when writing fails.
inline std::string written(const sdp_message_record* sdp) {
    // The text belongs to the caller and has to go back through sipc_mem_release. It is copied
    // into a std::string first, so tests need not release anything.
    char* text = nullptr;
    int status = sdp_message_to_str(sdp, &text);
    if (status != 0) return "<" + std::to_string(status) + ">";
    std::string out(text);
    sipc_mem_release(text);
    return out;
}

// A new text from the allocation hooks, for the set and add operations that keep it.
inline char* dup(const char* text) {
    return sipc_str_duplicate(text);
}

// Absent and empty stay apart: a null pointer gives ~ and an empty string gives nothing between
// the commas.
inline std::string field(const char* text) {
    return text != nullptr ? text : "~";
}

// The list stores untyped pointers and the cast is not checked. The caller must name the type that
// the list really holds.
template <class T>
const T* at(const sipc_list_head& list, int pos) {
    return static_cast<const T*>(sipc_list_element_at(&list, pos));
}

// For lists whose elements are plain strings. Payloads 0 and 8 give [0,8], and an empty list gives
// [].
inline std::string texts(const sipc_list_head& list) {
    std::string out = "[";
    for (int i = 0; i < list.count; ++i) out += (i ? "," : "") + field(at<char>(list, i));
    return out + "]";
}

inline std::string describe(const sdp_connection_record* c) {
    return "c(" + field(c->nettype) + "," + field(c->addrtype) + "," + field(c->address) + "," +
           field(c->ttl) + "," + field(c->count) + ")";
}
inline std::string describe(const sdp_bandwidth_record* b) {
    return "b(" + field(b->type) + "," + field(b->value) + ")";
}
inline std::string describe(const sdp_key_record* k) {
    return "k(" + field(k->method) + "," + field(k->key) + ")";
}
inline std::string describe(const sdp_attribute_record* a) {
    return "a(" + field(a->name) + "," + field(a->value) + ")";
}
inline std::string describe(const sdp_time_record* t) {
    return "t(" + field(t->start) + "," + field(t->stop) + ")r" + texts(t->repeats);
}

// The describe() overload for T must be declared above this template. The records are in the
// global namespace, so lookup by argument type does not search sdp_test for later overloads.
template <class T>
std::string each(const sipc_list_head& list) {
    std::string out;
    for (int i = 0; i < list.count; ++i) out += " " + describe(at<T>(list, i));
    return out;
}

// Fields of the m= line are always shown, with ~ when absent. Optional lines are left out instead,
// so expected texts stay short.
inline std::string describe(const sdp_media_record* m) {
    std::string out = "m(" + field(m->media) + "," + field(m->port) + "," + field(m->port_count) +
                      "," + field(m->protocol) + ")" + texts(m->payloads);
    if (m->information) out += " i(" + field(m->information) + ")";
    out += each<sdp_connection_record>(m->connections);
    out += each<sdp_bandwidth_record>(m->bandwidths);
    if (m->key) out += " " + describe(m->key);
    return out + each<sdp_attribute_record>(m->attributes);
}

// Every field of the description on one line; "~" marks an absent field.
inline std::string describe(const sdp_message_record* s) {
    std::string out = "v(" + field(s->version) + ") o(" + field(s->origin_user) + "," +
                      field(s->origin_session_id) + "," + field(s->origin_session_version) + "," +
                      field(s->origin_nettype) + "," + field(s->origin_addrtype) + "," +
                      field(s->origin_address) + ") s(" + field(s->session_name) + ")";
    if (s->information) out += " i(" + field(s->information) + ")";
    if (s->uri) out += " u(" + field(s->uri) + ")";
    if (s->emails.count) out += " e" + texts(s->emails);
    if (s->phones.count) out += " p" + texts(s->phones);
    if (s->connection) out += " " + describe(s->connection);
    out += each<sdp_bandwidth_record>(s->bandwidths) + each<sdp_time_record>(s->times);
    if (s->zone_adjustments) out += " z(" + field(s->zone_adjustments) + ")";
    if (s->key) out += " " + describe(s->key);
    out += each<sdp_attribute_record>(s->attributes);
    // Each media starts with a bar, which shows whether an attribute belongs to the session or to
    // a media. Without it, a(x,~) before and after a media would be hard to tell apart.
    for (int i = 0; i < s->media.count; ++i)
        out += " | " + describe(at<sdp_media_record>(s->media, i));
    return out;
}

}  // namespace sdp_test
