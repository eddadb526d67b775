// SDP writer and copy: a record as SDP text, every line ended by CR LF.
#include <cstring>
#include <string_view>

#include "sdp_detail.h"

namespace {

using namespace sdp_detail;

// Turns an SDP record into one heap string, and copies a record by writing that text and parsing
// it back. The helpers all append to the same Writer, which remembers its first error and ignores
// later pieces, so they chain calls without checking and the outcome is read once, in finish().
// Session lines come first in a fixed order, then the times, session attributes and finally the
// media blocks with their own lines. Since the copy goes through the text, a record that cannot be
// written cannot be cloned either.
constexpr std::size_t kInitialSize = 4000;

// A text buffer from the allocation hooks that doubles when a piece does not fit.
// Remembers a failed growth or a refused field; the text is handed over only when neither
// happened.
class Writer {
  public:
    Writer() = default;
    ~Writer() { sipc_mem_release(data_); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    Writer& put(std::string_view piece) {
        if (status_ != 0) return *this;
        // The extra 1 is room for the terminating zero that each put writes. With 3990 bytes in a
        // 4000-byte buffer, a piece of 9 still fits, while a piece of 10 makes the buffer grow to
        // 8000.
        if (length_ + piece.size() + 1 > capacity_ && !grow(piece.size())) return *this;
        std::memcpy(data_ + length_, piece.data(), piece.size());
        length_ += piece.size();
        data_[length_] = '\0';
        return *this;
    }
    // A field of the record: refused when missing (and required) or when it holds a line end
    // that would break the line into two.
    Writer& field(const char* text) {
        // The null test has to come first, because strpbrk must not be given a null pointer.
        if (text == nullptr || std::strpbrk(text, "\r\n") != nullptr) {
            // Only the first error is kept, so a failed growth (-4) is not turned into -1 by a
            // field refused later.
            if (status_ == 0) status_ = -1;
            return *this;
        }
        return put(text);
    }
    // " " or "/" followed by an optional field, when present.
    Writer& optional(char separator, const char* text) {
        // Only null counts as absent; an empty string still writes its separator.
        if (text == nullptr) return *this;
        return put(std::string_view(&separator, 1)).field(text);
    }
    Writer& end() { return put("\r\n"); }

    int finish(char** text_out) {
        // On failure *text_out is left alone and the destructor releases the partial text.
        if (status_ != 0) return status_;
        *text_out = data_;
        // Ownership passes to the caller. Without this reset the destructor would release the text
        // just handed out.
        data_ = nullptr;
        return 0;
    }

  private:
    bool grow(std::size_t needed) {
        // Starts at 4000 and doubles until text, piece and terminator fit: a first piece of 9000
        // bytes goes through 4000 and 8000 to 16000.
        std::size_t size = capacity_ != 0 ? capacity_ : kInitialSize;
        while (size < length_ + needed + 1) size *= 2;
        // Kept apart from data_ until it is known to be non-null, so a failed growth does not lose
        // the old buffer and the destructor can still release it.
        auto* moved = static_cast<char*>(sipc_mem_realloc(data_, size));
        if (moved == nullptr) {
            status_ = -4;
            return false;
        }
        data_ = moved;
        capacity_ = size;
        return true;
    }

    char* data_ = nullptr;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
    int status_ = 0;
};

template <class T, class Fn>
void forEach(const sipc_list_head& list, Fn fn) {
    // The element cast is unchecked, so the caller must name the type the list really holds. The
    // next pointer is read after fn returns, so fn must not remove the node.
    for (const sipc_list_node* node = list.first; node != nullptr; node = node->next)
        fn(static_cast<const T*>(node->element));
}

void writeTexts(Writer& out, const char* prefix, const sipc_list_head& list) {
    forEach<char>(list, [&](const char* text) { out.put(prefix).field(text).end(); });
}

void writeConnection(Writer& out, const sdp_connection_record* c) {
    // These three are required: a null one sets the writer's error and the whole text is refused,
    // not just this line.
    out.put("c=").field(c->nettype).put(" ").field(c->addrtype).put(" ").field(c->address);
    out.optional('/', c->ttl).optional('/', c->count).end();
}

void writeBandwidths(Writer& out, const sipc_list_head& list) {
    forEach<sdp_bandwidth_record>(list, [&](const sdp_bandwidth_record* b) {
        out.put("b=").field(b->type).put(":").field(b->value).end();
    });
}

void writeKey(Writer& out, const sdp_key_record* key) {
    if (key != nullptr) out.put("k=").field(key->method).optional(':', key->key).end();
}

void writeAttributes(Writer& out, const sipc_list_head& list) {
    forEach<sdp_attribute_record>(list, [&](const sdp_attribute_record* a) {
        out.put("a=").field(a->name).optional(':', a->value).end();
    });
}

void writeMedia(Writer& out, const sdp_media_record* m) {
    out.put("m=").field(m->media).put(" ").field(m->port).optional('/', m->port_count);
    // The protocol and each payload bring their own leading space, so an empty payload list leaves
    // no trailing one. Audio on port 49170 with RTP/AVP and payloads 0 and 8 gives "m=audio 49170
    // RTP/AVP 0 8".
    out.put(" ").field(m->protocol);
    forEach<char>(m->payloads, [&](const char* payload) { out.put(" ").field(payload); });
    out.end();
    if (m->information != nullptr) out.put("i=").field(m->information).end();
    forEach<sdp_connection_record>(
        m->connections, [&](const sdp_connection_record* c) { writeConnection(out, c); });
    writeBandwidths(out, m->bandwidths);
    writeKey(out, m->key);
    writeAttributes(out, m->attributes);
}

void writeOptionalLine(Writer& out, const char* prefix, const char* text) {
    if (text != nullptr) out.put(prefix).field(text).end();
}

}  // namespace

int sdp_message_to_str(const sdp_message_record* sdp, char** text_out) {
    if (text_out == nullptr) return -1;
    *text_out = nullptr;
    if (sdp == nullptr) return -1;
    // The array order is the order of the fields on the o= line, used by both the null check and
    // the writing loop.
    const char* origin[] = {
        sdp->origin_user,    sdp->origin_session_id, sdp->origin_session_version,
        sdp->origin_nettype, sdp->origin_addrtype,   sdp->origin_address};
    if (sdp->version == nullptr) return -1;
    // Checked before the Writer exists, so an incomplete origin returns -1 without allocating
    // anything.
    for (const char* field : origin)
        if (field == nullptr) return -1;

    Writer out;
    out.put("v=").field(sdp->version).end();
    out.put("o=").field(origin[0]);
    for (int i = 1; i < 6; ++i) out.put(" ").field(origin[i]);
    out.end();
    writeOptionalLine(out, "s=", sdp->session_name);
    writeOptionalLine(out, "i=", sdp->information);
    writeOptionalLine(out, "u=", sdp->uri);
    writeTexts(out, "e=", sdp->emails);
    writeTexts(out, "p=", sdp->phones);
    if (sdp->connection != nullptr) writeConnection(out, sdp->connection);
    writeBandwidths(out, sdp->bandwidths);
    forEach<sdp_time_record>(sdp->times, [&](const sdp_time_record* t) {
        out.put("t=").field(t->start).put(" ").field(t->stop).end();
        // Repeat lines directly follow their own t= line, since their position is what ties them
        // to it.
        writeTexts(out, "r=", t->repeats);
    });
    writeOptionalLine(out, "z=", sdp->zone_adjustments);
    writeKey(out, sdp->key);
    writeAttributes(out, sdp->attributes);
    forEach<sdp_media_record>(sdp->media, [&](const sdp_media_record* m) { writeMedia(out, m); });
    return out.finish(text_out);
}

int sdp_message_clone(const sdp_message_record* sdp, sdp_message_record** copy_out) {
    if (copy_out == nullptr) return -1;
    *copy_out = nullptr;
    char* text = nullptr;
    // Any writer failure, including the -4 for memory, is reported as -1 here.
    if (sdp_message_to_str(sdp, &text) != 0) return -1;
    OwnedText owned(text);
    sdp_message_record* copy = nullptr;
    if (sdp_message_create(&copy) != 0) return -1;
    // Holds the new record until the parse has succeeded; release() then gives it to the caller,
    // so *copy_out stays null on every failure.
    Owned<sdp_message_record> guard(copy);
    if (sdp_message_parse_text(copy, text) != 0) return -1;
    *copy_out = guard.release();
    return 0;
}
