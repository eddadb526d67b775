// SIP message serializer: start line, known headers in their fixed order, extension
// headers, the computed Content-Length and the bodies, cached in the message.
#include <cstring>
#include <string_view>

#include "format_detail.h"
#include "sipcore/alloc.h"
#include "sipcore/auth.h"
#include "sipcore/body.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/serializer.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/url.h"
#include "sipcore/via.h"

namespace {

constexpr const char* kTraceSource = "sipc_message_to_str";
// Starting size of the text buffer, so that most of the small appends below need no growth; a
// longer message is still written in full.
constexpr std::size_t kInitialSize = 4000;
constexpr std::size_t kSlack = 100;  // room left after a piece by sipc_text_reserve
constexpr std::size_t kMaxBoundary = 70;
// Must equal the number of blanks that format writes after "Content-Length: " when there are
// bodies. Five columns hold lengths up to 99999; fillLength widens the field for more.
constexpr std::size_t kLengthPlaceholder = 5;

using M = sipc_message_record;
using sipc_detail::TextBuilder;
using AppendFn = int (*)(TextBuilder& out, const void* value);
using SingleFn = const void* (*)(const M* message);

// Turns a typed append function into the untyped AppendFn kept in the table. The function is a
// template argument, so each use yields a plain function pointer fit for a constexpr row. The cast
// is unchecked: R has to be the type that the list or the reader really delivers.
template <typename R, int (*Append)(TextBuilder&, const R*)>
int appendAs(TextBuilder& out, const void* value) {
    return Append(out, static_cast<const R*>(value));
}

// One row of the fixed header order: a list header, or a single header read by `single`.
struct HeaderRow {
    // Written as it stands, so it has to include the colon and the blank.
    std::string_view name;
    // Null in a row for a single header; used only when `single` is null.
    sipc_list_head M::*list;
    // Null in a list row. writeHeaders tests this field to tell the two kinds apart, so a row sets
    // exactly one of `list` and `single`.
    SingleFn single;
    AppendFn append;
};

// The template arguments have to match the element type of the list: its nodes hold untyped
// pointers, so the compiler cannot notice a wrong R.
template <typename R, int (*Append)(TextBuilder&, const R*)>
constexpr HeaderRow listRow(std::string_view name, sipc_list_head M::*list) {
    return {name, list, nullptr, appendAs<R, Append>};
}

// `single` returns the header's record, or null when the message has none.
template <typename R, int (*Append)(TextBuilder&, const R*)>
constexpr HeaderRow singleRow(std::string_view name, SingleFn single) {
    return {name, nullptr, single, appendAs<R, Append>};
}

using Credentials = sipc_authorization_record;
using Challenge = sipc_www_authenticate_record;
using Confirmation = sipc_authentication_info_record;
namespace d = sipc_detail;

// The order of the rows is the order of the lines on the wire. Content-Length has no row because
// its value is known only after the bodies are written; format adds it after the extension
// headers.
constexpr HeaderRow kHeaderOrder[] = {
    listRow<sipc_via_record, d::appendVia>("Via: ", &M::via_list),
    listRow<sipc_name_addr, d::appendNameAddr>("Record-Route: ", &M::record_route_list),
    listRow<sipc_name_addr, d::appendNameAddr>("Route: ", &M::route_list),
    singleRow<sipc_name_addr, d::appendNameAddr>(
        "From: ", [](const M* m) -> const void* { return m->from; }),
    singleRow<sipc_name_addr, d::appendNameAddr>(
        "To: ", [](const M* m) -> const void* { return m->to; }),
    singleRow<sipc_call_id_record, d::appendCallId>(
        "Call-ID: ", [](const M* m) -> const void* { return m->call_id; }),
    singleRow<sipc_cseq_record, d::appendCseq>(
        "CSeq: ", [](const M* m) -> const void* { return m->cseq; }),
    listRow<sipc_name_addr, d::appendContact>("Contact: ", &M::contact_list),
    listRow<Credentials, d::appendAuthorization>("Authorization: ", &M::authorization_list),
    listRow<Challenge, d::appendChallenge>("WWW-Authenticate: ", &M::www_authenticate_list),
    listRow<Challenge, d::appendChallenge>("Proxy-Authenticate: ", &M::proxy_authenticate_list),
    listRow<Credentials, d::appendAuthorization>("Proxy-Authorization: ",
                                                 &M::proxy_authorization_list),
    singleRow<sipc_content_type_record, d::appendContentType>(
        "Content-Type: ", [](const M* m) -> const void* { return m->content_type; }),
    singleRow<sipc_text_value, d::appendTextValue>(
        "Mime-Version: ", [](const M* m) -> const void* { return m->mime_version; }),
    listRow<sipc_text_value, d::appendTextValue>("Allow: ", &M::allow_list),
    listRow<sipc_text_value, d::appendTextValue>("Content-Encoding: ", &M::content_encoding_list),
    listRow<sipc_call_info_record, d::appendCallInfo>("Call-Info: ", &M::call_info_list),
    listRow<sipc_call_info_record, d::appendCallInfo>("Alert-Info: ", &M::alert_info_list),
    listRow<sipc_call_info_record, d::appendCallInfo>("Error-Info: ", &M::error_info_list),
    listRow<sipc_content_type_record, d::appendAccept>("Accept: ", &M::accept_list),
    listRow<sipc_accept_encoding_record, d::appendAcceptEncoding>("Accept-Encoding: ",
                                                                  &M::accept_encoding_list),
    listRow<sipc_accept_encoding_record, d::appendAcceptEncoding>("Accept-Language: ",
                                                                  &M::accept_language_list),
    listRow<Confirmation, d::appendConfirmation>("Authentication-Info: ",
                                                 &M::authentication_info_list),
    listRow<Confirmation, d::appendConfirmation>("Proxy-Authentication-Info: ",
                                                 &M::proxy_authentication_info_list),
    // Service-Route values go out as Route lines, after every other known header.
    listRow<sipc_text_value, d::appendTextValue>("Route: ", &M::service_route_list),
};

// Writes "name" + the value's text + CR LF; the writer's status.
int writeHeader(TextBuilder& out, std::string_view name, AppendFn append, const void* value) {
    out.append(name);
    int status = append(out, value);
    // The name is already in the builder at this point, so after an error the text is unusable and
    // the caller has to give up the whole builder.
    if (status != 0) return status;
    out.append("\r\n");
    return 0;
}

// Writes a request line when a method is set and a status line otherwise; a record with neither
// gives -2. A missing version becomes "SIP/2.0".
int writeStartLine(TextBuilder& out, const M* m) {
    const char* version = m->version != nullptr ? m->version : "SIP/2.0";
    // The method decides alone: if it is set, status and reason are not looked at.
    if (m->method != nullptr) {
        out.append(m->method).append(' ');
        int status = d::appendUrl(out, &m->req_uri);
        if (status != 0) return status;
        out.append(' ').append(version).append("\r\n");
        return 0;
    }
    // This and the next check return before anything is appended, so a fragment without a start
    // line can go on with a clean builder.
    if (m->status == 0) {
        SIPC_TRACE(1, "ERROR method has no value or status code is 0!\n");
        return -2;
    }
    // The range guarantees exactly three digits for the code below. The reason has to be present
    // but may be empty, which leaves a blank before the line end.
    if (m->status < 100 || m->status > 699 || m->reason == nullptr) return -2;
    // Splits the code into digits: 486 gives 486 / 100 = 4, 48 % 10 = 8 and 486 % 10 = 6.
    char code[4] = {static_cast<char>('0' + m->status / 100),
                    static_cast<char>('0' + m->status / 10 % 10),
                    static_cast<char>('0' + m->status % 10), '\0'};
    out.append(version).append(' ').append(code).append(' ').append(m->reason).append("\r\n");
    return 0;
}

// Walks the table first and the extension headers second. The first append that fails ends the
// walk, and its status goes up unchanged.
int writeHeaders(TextBuilder& out, const M* m) {
    for (const auto& row : kHeaderOrder) {
        if (row.single != nullptr) {
            const void* value = row.single(m);
            // An absent single header is left out altogether, not written with an empty value.
            if (value == nullptr) continue;
            int status = writeHeader(out, row.name, row.append, value);
            if (status != 0) return status;
            continue;
        }
        // Each element gets a line of its own, in list order: two Via records give two "Via: "
        // lines, not one joined by a comma. An empty list writes nothing.
        for (const sipc_list_node* n = (m->*row.list).first; n != nullptr; n = n->next) {
            int status = writeHeader(out, row.name, row.append, n->element);
            if (status != 0) return status;
        }
    }
    for (const sipc_list_node* n = m->extension_headers.first; n != nullptr; n = n->next) {
        // No table name applies here, so appendHeader gets the whole record; only the line end is
        // added afterwards.
        int status = d::appendHeader(out, static_cast<const sipc_header_record*>(n->element));
        if (status != 0) return status;
        out.append("\r\n");
    }
    return 0;
}

// The multipart boundary when the Content-Type is multipart with a boundary (with or
// without Mime-Version: the parser takes the parts either way, so the delimiters must be
// written for the message to read back the same); empty otherwise. -5 for a boundary over
// 70 characters.
int multipartBoundary(const M* m, std::string_view* boundary) {
    *boundary = {};
    // The type is compared without regard to case, so "Multipart" counts too.
    if (m->content_type == nullptr || m->content_type->type == nullptr ||
        sipc_str_icmp(m->content_type->type, "multipart") != 0)
        return 0;
    sipc_param_record* param = nullptr;
    // A multipart type without a usable boundary is no error: the view stays empty and writeBodies
    // puts the bodies out without delimiters.
    if (sipc_param_list_find(&m->content_type->params, "boundary", &param) != 0 ||
        param->value == nullptr)
        return 0;
    std::string_view value(param->value);
    if (value.size() > kMaxBoundary) return -5;
    // Delimiter lines carry the bare value, so a quoted "abc" becomes abc. The size test keeps a
    // lone quote, which is both front and back, from being cut. The view points into the
    // parameter's own text and is valid only as long as that is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    *boundary = value;
    return 0;
}

// Writes the bodies (with delimiters when a boundary is given); body_length gets the
// bytes written after the empty line.
int writeBodies(TextBuilder& out, const M* m, std::string_view boundary, std::size_t* body_length) {
    // The length is taken as the difference of two positions, so delimiters and whatever
    // appendBody writes are all counted.
    std::size_t start = out.length();
    for (const sipc_list_node* n = m->bodies.first; n != nullptr; n = n->next) {
        // The line break in front belongs to the delimiter and is counted, for the first part as
        // well. With boundary abc, one body of 10 bytes gives 9 + 10 + 11 = 30: opening delimiter,
        // body, closing delimiter.
        if (!boundary.empty()) out.append("\r\n--").append(boundary).append("\r\n");
        int status = d::appendBody(out, static_cast<const sipc_body_record*>(n->element));
        if (status != 0) return status;
    }
    if (!boundary.empty()) out.append("\r\n--").append(boundary).append("--\r\n");
    *body_length = out.length() - start;
    return 0;
}

// Writes the length right-aligned into the placeholder at `at`; a length of more digits
// than the placeholder widens the field (the text after it moves).
void fillLength(TextBuilder& out, std::size_t at, std::size_t body_length) {
    // Holds the digits in reverse order; a 64-bit length has at most 20. The do loop makes a
    // length of 0 yield one digit.
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + body_length % 10);
        body_length /= 10;
    } while (body_length != 0);
    // For 123456, n is 6 and extra is 1: one blank is appended just to enlarge the text, then
    // everything behind the field moves one place right.
    if (n > kLengthPlaceholder) {
        std::size_t extra = n - kLengthPlaceholder;
        // Has to be measured before the append, which would otherwise count the new blanks as text
        // to move.
        std::size_t tail = out.length() - (at + kLengthPlaceholder);
        out.append(std::string_view("                        ", extra));
        if (out.failed()) return;
        // Fetched after the append, since growing may move the buffer. The two ranges overlap,
        // hence memmove.
        char* data = out.data();
        std::memmove(data + at + n, data + at + kLengthPlaceholder, tail);
    }
    // Covers the case without widening: an earlier append may have failed, and then there is no
    // field to write into.
    if (out.failed()) return;
    std::size_t width = n > kLengthPlaceholder ? n : kLengthPlaceholder;
    char* field = out.data() + at;
    for (std::size_t i = 0; i < width; ++i) field[i] = ' ';
    // Fills from the right: 342 is stored as 2, 4, 3 and lands in columns 4, 3 and 2, giving two
    // blanks and then 342.
    for (std::size_t i = 0; i < n; ++i) field[width - 1 - i] = digits[i];
}

// Expects the old cached text to be released already, as format does, because the pointer is
// overwritten. The message keeps its own copy, so the caller is free to change or release the text
// it gets.
void cache(M* m, const char* text, std::size_t length) {
    char* copy = sipc_str_duplicate_n(text, length);
    if (copy == nullptr) return;  // the serialization stands; only the cache is lost
    m->cached_text = copy;
    m->cached_length = static_cast<int>(length);
    m->property = SIPC_PROPERTY_CACHED;
}

// Shared by both public functions. The outputs are cleared before any work, so a failure leaves a
// null text and length 0. Returns -2 for bad arguments or an unusable start line, -4 for memory,
// -5 for too long a boundary, or the status of a failed append.
int format(M* m, char** text_out, std::size_t* length_out, bool fragment) {
    if (text_out == nullptr) return -2;
    *text_out = nullptr;
    if (length_out != nullptr) *length_out = 0;
    if (m == nullptr) return -2;
    // The fields of the message are not compared with the cached text: a change to them shows up
    // only once `property` no longer says cached.
    if (m->property == SIPC_PROPERTY_CACHED && m->cached_text != nullptr) {
        auto length = static_cast<std::size_t>(m->cached_length);
        *text_out = sipc_str_duplicate_n(m->cached_text, length);
        if (*text_out == nullptr) return -4;
        if (length_out != nullptr) *length_out = length;
        return 0;
    }
    // The pointer is cleared at once because the error returns below would otherwise leave it
    // pointing at released memory.
    sipc_mem_release(m->cached_text);
    m->cached_text = nullptr;
    m->cached_length = 0;

    TextBuilder out(kInitialSize);
    int status = writeStartLine(out, m);
    // A fragment may lack a start line, so its status is dropped here; the next line reuses the
    // variable.
    if (status != 0 && !fragment) return status;
    if ((status = writeHeaders(out, m)) != 0) return status;

    bool hasBodies = m->bodies.first != nullptr;
    // A fragment without bodies ends with the empty line and gets no Content-Length, while a full
    // message without bodies states 0.
    if (fragment && !hasBodies) {
        out.append("\r\n");
    } else {
        out.append("Content-Length: ");
        // An offset and not a pointer, as the buffer may move while the bodies are appended.
        std::size_t placeholder = out.length();
        out.append(hasBodies ? "     " : "0").append("\r\n\r\n");
        if (hasBodies) {
            std::string_view boundary;
            if ((status = multipartBoundary(m, &boundary)) != 0) return status;
            std::size_t bodyLength = 0;
            if ((status = writeBodies(out, m, boundary, &bodyLength)) != 0) return status;
            fillLength(out, placeholder, bodyLength);
        }
    }
    // The appends report no memory failure themselves; the builder remembers it, and it has to be
    // checked before the buffer is handed out.
    if (out.failed()) return -4;
    std::size_t length = out.length();
    char* text = out.release();
    cache(m, text, length);
    *text_out = text;
    if (length_out != nullptr) *length_out = length;
    return 0;
}

}  // namespace

// Makes room for `needed` bytes after `position`, plus the slack. With position 3950, needed 60
// and capacity 4000, wanted is 4110 and the buffer grows to that. Pointers into the old buffer are
// invalid after growth. On -4 the buffer is already released and set to null, so the caller must
// not release it again.
int sipc_text_reserve(std::size_t position, char** buffer, std::size_t needed,
                      std::size_t* capacity) {
    std::size_t wanted = position + needed + kSlack;
    if (*capacity >= wanted) return 0;
    auto* grown = static_cast<char*>(sipc_mem_realloc(*buffer, wanted));
    if (grown == nullptr) {
        sipc_mem_release(*buffer);
        *buffer = nullptr;
        *capacity = 0;
        return -4;
    }
    *buffer = grown;
    *capacity = wanted;
    return 0;
}

// Requires a valid start line and writes Content-Length even without bodies. The text belongs to
// the caller, whether newly built or copied from the cache.
int sipc_message_format(sipc_message_record* message, char** text_out, std::size_t* length_out) {
    return format(message, text_out, length_out, false);
}

int sipc_message_format_fragment(sipc_message_record* message, char** text_out,
                                 std::size_t* length_out) {
    return format(message, text_out, length_out, true);
}
