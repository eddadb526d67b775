// Message bodies: the body record, the MIME part reader and writer, and the message's
// body list.
#include "sipcore/body.h"
#include "format_detail.h"
#include "record_helpers.h"

#include <cstring>
#include <string_view>

#include "header_ops.h"
#include "line_scan.h"
#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "text_builder.h"

namespace {

// Gives sipc_header_copy the untyped signature that sipc_list_copy_with calls. The local pointer
// starts as null, so the output is never left unset.
int copyHeader(void* element, void** copy_out) {
    sipc_header_record* copy = nullptr;
    int status = sipc_header_copy(static_cast<const sipc_header_record*>(element), &copy);
    *copy_out = copy;
    return status;
}

// The matching release callback, used for clearing a body's header list and handed along when one
// is copied.
void destroyHeader(void* element) {
    sipc_header_destroy(static_cast<sipc_header_record*>(element));
}

// Adds one "name: value" line of a MIME part.
int readPartHeader(sipc_body_record* body, std::string_view line) {
    // Name and value go on as C strings, so a zero byte would silently cut off whatever follows
    // it.
    if (line.find('\0') != std::string_view::npos) return -5;
    // The first colon divides the line and later ones belong to the value: X-Time: 10:30 gives the
    // name X-Time and the value 10:30.
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return -5;
    std::string_view name = sipc_detail::trimmed(line.substr(0, colon));
    std::string_view value = sipc_detail::trimmed(line.substr(colon + 1));
    if (name.empty() || value.empty()) return -5;
    // The views point into the middle of the part and have no terminator, which the functions
    // below need.
    char* n = sipc_str_duplicate_n(name.data(), name.size());
    char* v = sipc_str_duplicate_n(value.data(), value.size());
    // Stands if either duplicate failed; otherwise the call below replaces it.
    int status = -4;
    if (n != nullptr && v != nullptr) {
        // The content type has a field of its own and does not join the header list. If a part has
        // several such lines, the last one stays.
        if (name.size() >= 12 && sipc_str_nicmp(n, "content-type", 12) == 0)
            status = sipc_body_set_content_type(body, v);
        else
            status = sipc_body_add_header(body, n, v);
    }
    // Released on success and failure alike, since the body keeps its own copies; a null from a
    // failed duplicate is ignored.
    sipc_mem_release(n);
    sipc_mem_release(v);
    return status;
}

}  // namespace

int sipc_body_create(sipc_body_record** body_out) {
    *body_out = nullptr;
    // The memory is not zeroed, so each field is set by hand below. A new field needs a starting
    // value here as well, because sipc_body_destroy may run on a body that was never filled.
    auto* body = static_cast<sipc_body_record*>(sipc_mem_alloc(sizeof(sipc_body_record)));
    if (body == nullptr) return -4;
    body->headers = static_cast<sipc_list_head*>(sipc_mem_alloc(sizeof(sipc_list_head)));
    if (body->headers == nullptr) {
        sipc_mem_release(body);
        return -4;
    }
    sipc_list_reset(body->headers);
    body->data = nullptr;
    body->length = 0;
    body->content_type = nullptr;
    *body_out = body;
    return 0;
}

int sipc_body_set_data(sipc_body_record* body, const char* bytes, std::size_t length) {
    if (body == nullptr || bytes == nullptr || body->headers == nullptr) return -2;
    // Copied before the old data is released, so a failure leaves the body as it was, and bytes
    // may even point into the data being replaced.
    char* data = sipc_str_duplicate_n(bytes, length);
    if (data == nullptr) return -4;
    sipc_mem_release(body->data);
    body->data = data;
    body->length = length;
    return 0;
}

int sipc_body_set_content_type(sipc_body_record* body, const char* text) {
    if (body == nullptr || text == nullptr) return -2;
    // The text is parsed into a separate record, and the body's present type is replaced only once
    // that has worked.
    sipc_content_type_record* type = nullptr;
    int status = sipc_content_type_create(&type);
    if (status != 0) return status;
    status = sipc_content_type_parse_text(type, text);
    if (status != 0) {
        sipc_content_type_destroy(type);
        return status;
    }
    sipc_content_type_destroy(body->content_type);
    body->content_type = type;
    return 0;
}

int sipc_body_add_header(sipc_body_record* body, const char* name, const char* value) {
    if (body == nullptr || name == nullptr || value == nullptr) return -2;
    sipc_header_record* header = nullptr;
    if (sipc_header_create(&header) != 0) return -4;
    header->name = sipc_str_duplicate(name);
    header->value = sipc_str_duplicate(value);
    // The insert is tried only when both texts exist. Until it succeeds the header belongs to this
    // function, which must destroy it; afterwards it belongs to the list.
    if (header->name == nullptr || header->value == nullptr ||
        sipc_list_insert_at(body->headers, header, -1) < 0) {
        sipc_header_destroy(header);
        return -4;
    }
    return 0;
}

// Expects one or more header lines, a blank line and then the data. Headers read before an error
// stay in the body, so the caller should destroy it, as appendNewBody does.
int sipc_body_parse_mime(sipc_body_record* body, const char* text, std::size_t length) {
    if (body == nullptr || text == nullptr || body->headers == nullptr) return -2;
    const char* p = text;
    const char* end = text + length;
    for (;;) {
        const char* lineEnd = nullptr;
        const char* next = nullptr;
        int status = sipc_detail::findLineEnd(p, end, &lineEnd, &next);
        if (status != 0) return -5;  // no line end, or a folded header line
        status = readPartHeader(body, std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
        if (status != 0) return status;
        p = next;
        // A line end directly after a header line is the blank line that closes the headers. It is
        // looked for only after a header was read, so a part cannot start with it.
        int blank = sipc_detail::lineEndLength(p, end);
        if (blank != 0) {
            p += blank;
            break;
        }
    }
    // No data after the blank line is an error, in keeping with appendBody and sipc_body_copy,
    // which refuse an empty body.
    if (p >= end) return -5;
    // Everything up to the end is data, including any line end that closes it.
    return sipc_body_set_data(body, p, static_cast<std::size_t>(end - p));
}

namespace sipc_detail {

// Writes the content type, the other headers, a blank line and the data. On an error the builder
// may already hold part of the body, so the caller must not use its text.
int appendBody(TextBuilder& out, const sipc_body_record* body) {
    if (body == nullptr || body->data == nullptr || body->headers == nullptr || body->length == 0)
        return -2;
    // Becomes true once a header line is written, as only then is a blank line needed. A body
    // without headers is written as its bare data, which sipc_body_parse_mime would not read back.
    bool described = false;
    if (body->content_type != nullptr) {
        out.append("content-type: ");
        int status = appendContentType(out, body->content_type);
        if (status != 0) return status;
        out.append("\r\n");
        described = true;
    }
    for (const sipc_list_node* n = body->headers->first; n != nullptr; n = n->next) {
        int status = appendHeader(out, static_cast<const sipc_header_record*>(n->element));
        if (status != 0) return status;
        out.append("\r\n");
        described = true;
    }
    if (described) out.append("\r\n");
    // Appended by length rather than as a C string, so zero bytes in the data are kept.
    out.append(std::string_view(body->data, body->length));
    return 0;
}

}  // namespace sipc_detail

int sipc_body_format(const sipc_body_record* body, char** text_out, std::size_t* length_out) {
    *text_out = nullptr;
    *length_out = 0;
    if (body == nullptr) return -2;
    // The header list may be null here, because appendBody rejects such a body only later.
    std::size_t own = body->headers != nullptr ? static_cast<std::size_t>(body->headers->count) : 0;
    // An estimate, not a bound: 200 bytes of data and two headers give 200 + 80 + 15 = 295, and
    // long header values can exceed that.
    sipc_detail::TextBuilder out(body->length + 40 * own + 15);
    int status = sipc_detail::appendBody(out, body);
    if (status != 0) return status;
    std::size_t length = out.length();
    status = out.finish(text_out);
    // The length is reported only along with a finished text. Callers need it because data with
    // zero bytes cannot be measured with strlen.
    if (status == 0) *length_out = length;
    return status;
}

void sipc_body_destroy(sipc_body_record* body) {
    if (body == nullptr) return;
    sipc_mem_release(body->data);
    sipc_content_type_destroy(body->content_type);
    if (body->headers != nullptr) {
        // The headers are destroyed through the list before the list head is released, since the
        // head leads to them.
        sipc_list_clear_with(body->headers, destroyHeader);
        sipc_mem_release(body->headers);
    }
    sipc_mem_release(body);
}

int sipc_body_copy(const sipc_body_record* body, sipc_body_record** copy_out) {
    *copy_out = nullptr;
    // An empty body is refused here as it is in appendBody.
    if (body == nullptr || body->length == 0) return -2;
    sipc_body_record* copy = nullptr;
    if (sipc_body_create(&copy) != 0) return -4;
    int status = sipc_body_set_data(copy, body->data, body->length);
    if (status == 0 && body->content_type != nullptr)
        status = sipc_content_type_copy(body->content_type, &copy->content_type);
    if (status == 0)
        status = sipc_list_copy_with(body->headers, copy->headers, copyHeader, destroyHeader);
    // The copy is a valid body after each step, so one destroy call cleans up wherever the copying
    // stopped.
    if (status != 0) {
        sipc_body_destroy(copy);
        return status;
    }
    *copy_out = copy;
    return 0;
}

namespace {

// Creates a body, lets `fill` give it its content and appends it to the message; a body
// that could not be filled is destroyed.
template <typename Fill>
int appendNewBody(sipc_message_record* message, Fill fill) {
    sipc_body_record* body = nullptr;
    int status = sipc_body_create(&body);
    if (status != 0) return status;
    status = fill(body);
    // A successful insert hands the body to the message. If it fails the body is in no list, and
    // destroying it below cannot leave a dangling entry.
    if (status == 0 && sipc_list_insert_at(&message->bodies, body, -1) < 0) status = -4;
    if (status != 0) {
        sipc_body_destroy(body);
        return status;
    }
    // Set only after the insert, so a failed add leaves the message unmarked.
    message->property = SIPC_PROPERTY_CHANGED;
    return 0;
}

}  // namespace

// A result of 0 does not prove that a body was added, as a length of 0 also gives it. Null bytes
// are refused with -2 even then, because that test comes first.
int sipc_message_add_body(sipc_message_record* message, const char* bytes, std::size_t length) {
    if (message == nullptr || bytes == nullptr) return -2;
    // A body of no bytes is no body: it could be neither copied nor written.
    if (length == 0) return 0;
    return appendNewBody(
        message, [&](sipc_body_record* body) { return sipc_body_set_data(body, bytes, length); });
}

// A null text is caught by sipc_body_parse_mime, after which the new body is destroyed again.
// Unlike in sipc_message_add_body, a part without data is an error.
int sipc_message_add_body_mime(sipc_message_record* message, const char* text, std::size_t length) {
    if (message == nullptr) return -2;
    return appendNewBody(
        message, [&](sipc_body_record* body) { return sipc_body_parse_mime(body, text, length); });
}

int sipc_message_body_at(const sipc_message_record* message, int position,
                         sipc_body_record** body_out) {
    return sipc_detail::listAt(&message->bodies, position, body_out);
}
