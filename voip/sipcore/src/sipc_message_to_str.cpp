// SIP message serializer: start line, known headers in their fixed order, extension
// headers, the computed Content-Length and the bodies, cached in the message.
#include <cstring>
#include <string_view>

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
constexpr std::size_t kInitialSize = 4000;
constexpr std::size_t kSlack = 100;
constexpr std::size_t kMaxBoundary = 70;
constexpr std::size_t kLengthPlaceholder = 5;

using M = sipc_message_record;
using FormatFn = int (*)(const void* value, char** text_out);
using SingleFn = const void* (*)(const M* message);

template <typename R, int (*Format)(const R*, char**)>
int formatAs(const void* value, char** text_out) {
    return Format(static_cast<const R*>(value), text_out);
}

// One row of the fixed header order: a list header, or a single header read by `single`.
struct HeaderRow {
    const char* name;
    sipc_list_head M::*list;
    SingleFn single;
    FormatFn format;
};

template <typename R, int (*Format)(const R*, char**)>
constexpr HeaderRow listRow(const char* name, sipc_list_head M::*list) {
    return {name, list, nullptr, formatAs<R, Format>};
}

template <typename R, int (*Format)(const R*, char**)>
constexpr HeaderRow singleRow(const char* name, SingleFn single) {
    return {name, nullptr, single, formatAs<R, Format>};
}

using Credentials = sipc_authorization_record;
using Challenge = sipc_www_authenticate_record;
using Confirmation = sipc_authentication_info_record;

constexpr HeaderRow kHeaderOrder[] = {
    listRow<sipc_via_record, sipc_via_format>("Via: ", &M::via_list),
    listRow<sipc_name_addr, sipc_record_route_format>("Record-Route: ", &M::record_route_list),
    listRow<sipc_name_addr, sipc_route_format>("Route: ", &M::route_list),
    singleRow<sipc_name_addr, sipc_name_addr_format>(
        "From: ", [](const M* m) -> const void* { return m->from; }),
    singleRow<sipc_name_addr, sipc_to_format>(
        "To: ", [](const M* m) -> const void* { return m->to; }),
    singleRow<sipc_call_id_record, sipc_call_id_format>(
        "Call-ID: ", [](const M* m) -> const void* { return m->call_id; }),
    singleRow<sipc_cseq_record, sipc_cseq_format>(
        "CSeq: ", [](const M* m) -> const void* { return m->cseq; }),
    listRow<sipc_name_addr, sipc_contact_format>("Contact: ", &M::contact_list),
    listRow<Credentials, sipc_authorization_format>("Authorization: ", &M::authorization_list),
    listRow<Challenge, sipc_www_authenticate_format>("WWW-Authenticate: ",
                                                     &M::www_authenticate_list),
    listRow<Challenge, sipc_www_authenticate_format>("Proxy-Authenticate: ",
                                                     &M::proxy_authenticate_list),
    listRow<Credentials, sipc_authorization_format>("Proxy-Authorization: ",
                                                    &M::proxy_authorization_list),
    singleRow<sipc_content_type_record, sipc_content_type_format>(
        "Content-Type: ", [](const M* m) -> const void* { return m->content_type; }),
    singleRow<sipc_text_value, sipc_text_value_format>(
        "Mime-Version: ", [](const M* m) -> const void* { return m->mime_version; }),
    listRow<sipc_text_value, sipc_text_value_format>("Allow: ", &M::allow_list),
    listRow<sipc_text_value, sipc_text_value_format>("Content-Encoding: ",
                                                     &M::content_encoding_list),
    listRow<sipc_call_info_record, sipc_call_info_format>("Call-Info: ", &M::call_info_list),
    listRow<sipc_call_info_record, sipc_call_info_format>("Alert-Info: ", &M::alert_info_list),
    listRow<sipc_call_info_record, sipc_call_info_format>("Error-Info: ", &M::error_info_list),
    listRow<sipc_content_type_record, sipc_accept_format>("Accept: ", &M::accept_list),
    listRow<sipc_accept_encoding_record, sipc_accept_encoding_format>("Accept-Encoding: ",
                                                                      &M::accept_encoding_list),
    listRow<sipc_accept_encoding_record, sipc_accept_encoding_format>("Accept-Language: ",
                                                                      &M::accept_language_list),
    listRow<Confirmation, sipc_authentication_info_format>("Authentication-Info: ",
                                                           &M::authentication_info_list),
    listRow<Confirmation, sipc_authentication_info_format>("Proxy-Authentication-Info: ",
                                                           &M::proxy_authentication_info_list),
    // Service-Route values go out as Route lines, after every other known header.
    listRow<sipc_text_value, sipc_service_route_format>("Route: ", &M::service_route_list),
};

// The serializer's text buffer: every piece is written with at least 100 bytes of room
// left after it.
class Output {
  public:
    Output() : data_(static_cast<char*>(sipc_mem_alloc(kInitialSize))) {
        capacity_ = data_ != nullptr ? kInitialSize : 0;
    }
    ~Output() { sipc_mem_release(data_); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool ok() const { return data_ != nullptr; }
    bool write(std::string_view piece) {
        if (sipc_text_reserve(length_, &data_, piece.size(), &capacity_) != 0) return false;
        std::memcpy(data_ + length_, piece.data(), piece.size());
        length_ += piece.size();
        return true;
    }
    std::size_t length() const { return length_; }
    char* data() { return data_; }
    char* release() {
        data_[length_] = '\0';  // room is always left
        char* text = data_;
        data_ = nullptr;
        return text;
    }

  private:
    char* data_;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
};

// Writes "name" + the value's text + CR LF; the format's status or -4.
int writeHeader(Output& out, const char* name, FormatFn format, const void* value) {
    char* text = nullptr;
    int status = format(value, &text);
    if (status != 0) return status;
    bool ok = out.write(name) && out.write(text) && out.write("\r\n");
    sipc_mem_release(text);
    return ok ? 0 : -4;
}

int writeStartLine(Output& out, const M* m) {
    const char* version = m->version != nullptr ? m->version : "SIP/2.0";
    if (m->method != nullptr) {
        char* uri = nullptr;
        int status = sipc_url_format(&m->req_uri, &uri);
        if (status != 0) return status;
        bool ok = out.write(m->method) && out.write(" ") && out.write(uri) && out.write(" ") &&
                  out.write(version) && out.write("\r\n");
        sipc_mem_release(uri);
        return ok ? 0 : -4;
    }
    if (m->status == 0) {
        SIPC_TRACE(1, "ERROR method has no value or status code is 0!\n");
        return -2;
    }
    if (m->status < 100 || m->status > 699 || m->reason == nullptr) return -2;
    char code[4] = {static_cast<char>('0' + m->status / 100),
                    static_cast<char>('0' + m->status / 10 % 10),
                    static_cast<char>('0' + m->status % 10), '\0'};
    bool ok = out.write(version) && out.write(" ") && out.write(code) && out.write(" ") &&
              out.write(m->reason) && out.write("\r\n");
    return ok ? 0 : -4;
}

int writeHeaders(Output& out, const M* m) {
    for (const auto& row : kHeaderOrder) {
        if (row.single != nullptr) {
            const void* value = row.single(m);
            if (value == nullptr) continue;
            int status = writeHeader(out, row.name, row.format, value);
            if (status != 0) return status;
            continue;
        }
        for (const sipc_list_node* n = (m->*row.list).first; n != nullptr; n = n->next) {
            int status = writeHeader(out, row.name, row.format, n->element);
            if (status != 0) return status;
        }
    }
    for (const sipc_list_node* n = m->extension_headers.first; n != nullptr; n = n->next) {
        char* text = nullptr;
        int status = sipc_header_format(static_cast<const sipc_header_record*>(n->element), &text);
        if (status != 0) return status;
        bool ok = out.write(text) && out.write("\r\n");
        sipc_mem_release(text);
        if (!ok) return -4;
    }
    return 0;
}

// The multipart boundary when the message declares a multipart body with Mime-Version;
// empty otherwise. -5 for a boundary over 70 characters.
int multipartBoundary(const M* m, std::string_view* boundary) {
    *boundary = {};
    if (m->mime_version == nullptr || m->content_type == nullptr ||
        m->content_type->type == nullptr || sipc_str_icmp(m->content_type->type, "multipart") != 0)
        return 0;
    sipc_param_record* param = nullptr;
    if (sipc_param_list_find(&m->content_type->params, "boundary", &param) != 0 ||
        param->value == nullptr)
        return 0;
    std::string_view value(param->value);
    if (value.size() > kMaxBoundary) return -5;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    *boundary = value;
    return 0;
}

// Writes the bodies (with delimiters when a boundary is given); body_length gets the
// bytes written after the empty line.
int writeBodies(Output& out, const M* m, std::string_view boundary, std::size_t* body_length) {
    std::size_t start = out.length();
    for (const sipc_list_node* n = m->bodies.first; n != nullptr; n = n->next) {
        if (!boundary.empty() && !(out.write("\r\n--") && out.write(boundary) && out.write("\r\n")))
            return -4;
        char* text = nullptr;
        std::size_t length = 0;
        int status =
            sipc_body_format(static_cast<const sipc_body_record*>(n->element), &text, &length);
        if (status != 0) return status;
        bool ok = out.write(std::string_view(text, length));
        sipc_mem_release(text);
        if (!ok) return -4;
    }
    if (!boundary.empty() && !(out.write("\r\n--") && out.write(boundary) && out.write("--\r\n")))
        return -4;
    *body_length = out.length() - start;
    return 0;
}

// Writes the length right-aligned into the placeholder at `at`; a length of more digits
// than the placeholder widens the field (the text after it moves).
int fillLength(Output& out, std::size_t at, std::size_t body_length) {
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + body_length % 10);
        body_length /= 10;
    } while (body_length != 0);
    if (n > kLengthPlaceholder) {
        std::size_t extra = n - kLengthPlaceholder;
        std::size_t tail = out.length() - (at + kLengthPlaceholder);
        if (!out.write(std::string_view("                        ", extra))) return -4;
        char* data = out.data();
        std::memmove(data + at + n, data + at + kLengthPlaceholder, tail);
    }
    std::size_t width = n > kLengthPlaceholder ? n : kLengthPlaceholder;
    char* field = out.data() + at;
    for (std::size_t i = 0; i < width; ++i) field[i] = ' ';
    for (std::size_t i = 0; i < n; ++i) field[width - 1 - i] = digits[i];
    return 0;
}

void cache(M* m, const char* text, std::size_t length) {
    char* copy = sipc_str_duplicate_n(text, length);
    if (copy == nullptr) return;  // the serialization stands; only the cache is lost
    m->cached_text = copy;
    m->cached_length = static_cast<int>(length);
    m->property = SIPC_PROPERTY_CACHED;
}

int format(M* m, char** text_out, std::size_t* length_out, bool fragment) {
    if (text_out == nullptr) return -2;
    *text_out = nullptr;
    if (length_out != nullptr) *length_out = 0;
    if (m == nullptr) return -2;
    if (m->property == SIPC_PROPERTY_CACHED && m->cached_text != nullptr) {
        auto length = static_cast<std::size_t>(m->cached_length);
        *text_out = sipc_str_duplicate_n(m->cached_text, length);
        if (*text_out == nullptr) return -4;
        if (length_out != nullptr) *length_out = length;
        return 0;
    }
    sipc_mem_release(m->cached_text);
    m->cached_text = nullptr;
    m->cached_length = 0;

    Output out;
    if (!out.ok()) return -4;
    int status = writeStartLine(out, m);
    if (status != 0 && !fragment) return status;
    if ((status = writeHeaders(out, m)) != 0) return status;

    bool hasBodies = m->bodies.first != nullptr;
    if (fragment && !hasBodies) {
        if (!out.write("\r\n")) return -4;
    } else {
        if (!out.write("Content-Length: ")) return -4;
        std::size_t placeholder = out.length();
        if (!out.write(hasBodies ? "     " : "0") || !out.write("\r\n\r\n")) return -4;
        if (hasBodies) {
            std::string_view boundary;
            if ((status = multipartBoundary(m, &boundary)) != 0) return status;
            std::size_t bodyLength = 0;
            if ((status = writeBodies(out, m, boundary, &bodyLength)) != 0) return status;
            if ((status = fillLength(out, placeholder, bodyLength)) != 0) return status;
        }
    }
    std::size_t length = out.length();
    char* text = out.release();
    cache(m, text, length);
    *text_out = text;
    if (length_out != nullptr) *length_out = length;
    return 0;
}

}  // namespace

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

int sipc_message_format(sipc_message_record* message, char** text_out, std::size_t* length_out) {
    return format(message, text_out, length_out, false);
}

int sipc_message_format_fragment(sipc_message_record* message, char** text_out,
                                 std::size_t* length_out) {
    return format(message, text_out, length_out, true);
}
