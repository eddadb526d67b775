// SIP message parser: start line, header lines (unfolded, split at commas where the
// header allows a list), and the body or the parts of a multipart body.
#include <strings.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "header_table.h"
#include "line_scan.h"
#include "record_helpers.h"
#include "scratch_text.h"
#include "sipcore/alloc.h"
#include "sipcore/body.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/url.h"
#include "sipcore/via.h"

namespace {

constexpr const char* kTraceSource = "sipc_message_parse";

// Messages up to this size (most datagrams) are parsed from a working copy on the stack.
constexpr std::size_t kLocalCopySize = 4096;

// What storeHeaderLine gives when the message has more header values than its records
// may hold.
constexpr int kTooManyHeaders = -100;

// Headers whose values may hold commas of their own, never split into elements.
constexpr const char* kNeverSplit[] = {
    "call-id",
    "subject",
    "expires",
    "server",
    "to",
    "replaces",
    "date",
    "from",
    "cseq",
    "proxy-authenticate",
    "proxy-authentication-info",
    "organization",
    "proxy-authorization",
    "authorization",
    "authentication-info",
    "www-authenticate",
    "user-agent",
};

// Compact forms of headers the table does not know, stored under their full names so
// that lookups by full name find them.
struct CompactForm {
    char compact;
    const char* full;
};
constexpr CompactForm kCompactForms[] = {
    {'a', "accept-contact"}, {'b', "referred-by"},     {'d', "request-disposition"},
    {'j', "reject-contact"}, {'k', "supported"},       {'n', "identity-info"},
    {'o', "event"},          {'r', "refer-to"},        {'s', "subject"},
    {'u', "allow-events"},   {'x', "session-expires"}, {'y', "identity"},
};

// Each byte in lower case (ASCII letters only, as the C locale does).
constexpr auto kLowerCase = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] =
            static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return table;
}();

// Records why a parse failed, when the caller asked: the first fault noted stands, and
// an allocation failure is no fault of the message.
class FaultNote {
  public:
    explicit FaultNote(sipc_parse_fault* fault) : fault_(fault) {
        if (fault_ != nullptr) *fault_ = {SIPC_FAULT_NONE, nullptr};
    }
    // Notes the fault and gives the status back.
    int operator()(int status, sipc_parse_fault_kind kind, const char* header = nullptr) {
        if (fault_ != nullptr && fault_->kind == SIPC_FAULT_NONE && status != -4 && status != 0)
            *fault_ = {kind, header};
        return status;
    }

  private:
    sipc_parse_fault* fault_;
};

// The name answers give a header whose value cannot be stored, by its lower-case name
// or compact form; null for other names.
const char* headerDisplayName(std::string_view name) {
    struct Display {
        const char* lower;
        char compact;
        const char* shown;
    };
    static constexpr Display kDisplay[] = {
        {"via", 'v', "Via"},
        {"from", 'f', "From"},
        {"to", 't', "To"},
        {"call-id", 'i', "Call-ID"},
        {"cseq", '\0', "CSeq"},
        {"contact", 'm', "Contact"},
        {"content-type", 'c', "Content-Type"},
        {"content-length", 'l', "Content-Length"},
        {"content-encoding", 'e', "Content-Encoding"},
        {"record-route", '\0', "Record-Route"},
        {"route", '\0', "Route"},
        {"replaces", '\0', "Replaces"},
        {"service-route", '\0', "Service-Route"},
    };
    for (const auto& d : kDisplay)
        if (name == d.lower || (name.size() == 1 && d.compact != '\0' && name[0] == d.compact))
            return d.shown;
    return nullptr;
}

bool neverSplit(std::string_view name) {
    for (const char* n : kNeverSplit)
        if (name == n) return true;
    return false;
}

const char* fullName(const char* name) {
    if (name[0] == '\0' || name[1] != '\0') return name;
    for (const auto& form : kCompactForms)
        if (form.compact == name[0]) return form.full;
    return name;
}

// Stores one value under a lower-case name whose table entry is known (-1: none).
int storeValue(sipc_message_record* message, const char* name, int entry, const char* value) {
    if (entry >= 0) return sipc_header_table_apply(entry, message, value);
    int status = sipc_message_add_header(message, fullName(name), value);
    if (status != 0) {
        SIPC_TRACE(3, "Could not set unknown header\n");
        return status == -4 ? -4 : 0;
    }
    return 0;
}

// Counts one more header value against what a message may hold (no bound when null);
// false when it is one too many.
bool takeHeaderRoom(int* room) {
    return room == nullptr || (*room)-- > 0;
}

// Stores one trimmed element of a header line.
int storeElement(sipc_message_record* message, const char* name, int entry,
                 std::string_view element, int* room) {
    if (!takeHeaderRoom(room)) return kTooManyHeaders;
    sipc_detail::ScratchText text(sipc_detail::trimmed(element));
    if (text.get() == nullptr) return -4;
    return storeValue(message, name, entry, text.get());
}

// One header line: the name (lower-cased here, in place) and the value (null for none),
// each with its length. The value is split at commas outside quoted strings where the
// header's grammar allows a list. Each value stored takes one from *room (when given).
int storeHeaderLine(sipc_message_record* message, char* name, std::size_t name_length,
                    const char* value, std::size_t value_length, int* room) {
    // Lower-case the name and hash it for the table in one pass.
    std::uint32_t hash = sipc_detail::kTextHashStart;
    for (std::size_t i = 0; i < name_length; ++i) {
        char c = kLowerCase[static_cast<unsigned char>(name[i])];
        name[i] = c;
        hash = sipc_detail::textHashStep(hash, c);
    }
    const std::string_view lowerName(name, name_length);
    int entry = sipc_detail::findHeaderEntry(lowerName, hash);
    // Unknown headers are kept whole: their grammar is not known to allow a list.
    if (value == nullptr || entry < 0 || std::memchr(value, ',', value_length) == nullptr ||
        neverSplit(lowerName)) {
        if (!takeHeaderRoom(room)) return kTooManyHeaders;
        return storeValue(message, name, entry, value);
    }

    const char* start = value;
    const char* p = value;
    const char* const end = value + value_length;
    bool inQuotes = false;
    for (; p < end; ++p) {
        if (*p == '"') {
            // A quote after an odd run of backslashes is escaped.
            std::size_t slashes = 0;
            for (const char* q = p; q > value && q[-1] == '\\'; --q) ++slashes;
            if (slashes % 2 == 0) inQuotes = !inQuotes;
            continue;
        }
        if (*p != ',' || inQuotes) continue;
        if (p == start) return -5;  // an empty element
        int status =
            storeElement(message, name, entry,
                         std::string_view(start, static_cast<std::size_t>(p - start)), room);
        if (status != 0) return status;
        start = p + 1;
    }
    if (inQuotes) return -5;
    std::string_view last =
        sipc_detail::trimmed(std::string_view(start, static_cast<std::size_t>(p - start)));
    if (last.empty()) return 0;
    return storeElement(message, name, entry, last, room);
}

// The line ends of the start line and the header block, in text order, as the unfolding
// pass leaves them, so that the header loop need not search for them again. Past the
// last one recorded (a block of very many lines), the loop searches itself.
class LineEnds {
  public:
    void add(const char* at) {
        if (count_ < kCapacity) at_[count_++] = at;
    }
    // The first line end at or after p when it is recorded, else null.
    const char* from(const char* p) {
        while (next_ < count_ && at_[next_] < p) ++next_;
        return next_ < count_ ? at_[next_] : nullptr;
    }

  private:
    static constexpr int kCapacity = 64;
    const char* at_[kCapacity];
    int count_ = 0;
    int next_ = 0;
};

// One pass over the start line and the header block: unfolds continuation lines (a line
// end followed by a blank or tab, with at least four characters left, becomes blanks,
// and so do the blanks and tabs after it), records the line ends that stay and finds
// the empty line. Gives the position after the header block's last line end (the empty
// line starts there), or end when there is no empty line; null when a NUL byte comes
// first, since it would end the texts stored from the headers. The text is terminated
// at end.
char* replaceAllLws(char* p, const char* end, LineEnds* lineEnds) {
    while (p < end) {
        p += std::strcspn(p, "\r\n");  // stops at CR, LF or NUL
        if (p >= end) break;
        if (*p == '\0') return nullptr;
        int eol = sipc_detail::lineEndLength(p, end);
        char* after = p + eol;
        if (end - p >= 4 && (*after == ' ' || *after == '\t')) {
            for (; p < after; ++p) *p = ' ';
            while (p < end && (*p == ' ' || *p == '\t')) *p++ = ' ';
            continue;
        }
        lineEnds->add(p);
        if (sipc_detail::lineEndLength(after, end) != 0) return after;
        p = after;
    }
    return const_cast<char*>(end);
}

// Request line: method, URI, version.
int parseRequestLine(sipc_message_record* m, char* p, const char* end, char** header_start,
                     FaultNote& note) {
    m->status = 0;
    m->reason = nullptr;
    if (*p == ' ') {
        SIPC_TRACE(2, "No space allowed here\n");
        return note(-5, SIPC_FAULT_START_LINE);
    }
    const char* lineEnd = p + std::strcspn(p, "\r\n");  // no NUL before end
    char* blank1 = static_cast<char*>(std::memchr(p, ' ', static_cast<std::size_t>(lineEnd - p)));
    if (blank1 == nullptr || lineEnd - blank1 < 3) return note(-5, SIPC_FAULT_START_LINE);
    char* blank2 = static_cast<char*>(
        std::memchr(blank1 + 2, ' ', static_cast<std::size_t>(lineEnd - blank1 - 2)));
    if (blank2 == nullptr) {
        SIPC_TRACE(2, "Uncompliant request-uri\n");
        return note(-5, SIPC_FAULT_START_LINE);
    }
    if (lineEnd >= end) {
        SIPC_TRACE(2, "No crlf found\n");
        return note(-5, SIPC_FAULT_START_LINE);
    }
    m->method = sipc_str_duplicate_n(p, static_cast<std::size_t>(blank1 - p));
    if (m->method == nullptr) return -4;
    std::string_view uri = sipc_detail::trimmed(
        std::string_view(blank1 + 1, static_cast<std::size_t>(blank2 - blank1 - 1)));
    if (uri.empty()) return note(-5, SIPC_FAULT_REQUEST_URI);
    bool tooLong = false;
    int status = sipc_detail::parseUrl(&m->req_uri, uri, &tooLong);
    if (status != 0) {
        sipc_url_clear(&m->req_uri);
        sipc_mem_release(m->method);
        m->method = nullptr;
        if (status == -4) return -5;
        // A well-formed scheme too long for the record is none this side can serve.
        const std::size_t colon = uri.find(':');
        if (tooLong && colon != std::string_view::npos &&
            colon >= static_cast<std::size_t>(SIPC_URL_SCHEME_SIZE) &&
            sipc_detail::validUrlScheme(uri.substr(0, colon)))
            return note(-5, SIPC_FAULT_URI_SCHEME);
        return note(-5, tooLong ? SIPC_FAULT_URI_TOO_LONG : SIPC_FAULT_REQUEST_URI);
    }
    // Headers belong in the message, never in its Request-URI (RFC 3261 section 19.1.1):
    // a request carrying them there, escaped or not, is malformed.
    if (m->req_uri.headers.count > 0) {
        sipc_url_clear(&m->req_uri);
        sipc_mem_release(m->method);
        m->method = nullptr;
        return note(-5, SIPC_FAULT_REQUEST_URI);
    }
    std::string_view version(blank2 + 1, static_cast<std::size_t>(lineEnd - blank2 - 1));
    if (version.empty()) return note(-5, SIPC_FAULT_START_LINE);
    // Blanks after the version break the request line itself; the version may be right.
    if (version.find_first_of(" \t") != std::string_view::npos)
        return note(-5, SIPC_FAULT_START_LINE);
    if (version.size() != 7 || strncasecmp(version.data(), "SIP/2.0", 7) != 0) {
        // The record keeps one version; a message of another one cannot be answered.
        SIPC_TRACE(2, "Wrong version number\n");
        const bool looksLikeSip = version.size() > 4 && strncasecmp(version.data(), "SIP/", 4) == 0;
        return note(-5, looksLikeSip ? SIPC_FAULT_VERSION : SIPC_FAULT_START_LINE);
    }
    m->version = sipc_str_duplicate_n(version.data(), version.size());
    if (m->version == nullptr) return -4;
    *header_start = const_cast<char*>(lineEnd) + sipc_detail::lineEndLength(lineEnd, end);
    return 0;
}

// Status line: version, status code (100 to 699), reason phrase.
int parseStatusLine(sipc_message_record* m, char* p, const char* end, char** header_start) {
    m->method = nullptr;
    const char* lineEnd = p + std::strcspn(p, "\r\n");  // no NUL before end
    char* blank1 = static_cast<char*>(std::memchr(p, ' ', static_cast<std::size_t>(lineEnd - p)));
    if (blank1 == nullptr) return -5;
    char* blank2 = static_cast<char*>(
        std::memchr(blank1 + 1, ' ', static_cast<std::size_t>(lineEnd - blank1 - 1)));
    if (blank2 == nullptr) return -5;
    if (blank1 - p != 7 || std::memcmp(p, "SIP/2.0", 7) != 0) {
        SIPC_TRACE(2, "Wrong version number\n");
        return -5;
    }
    // Exactly three digits: any other status cannot be written back faithfully.
    if (blank2 - blank1 != 4) return -5;
    int code = 0;
    for (const char* d = blank1 + 1; d < blank2; ++d) {
        if (*d < '0' || *d > '9') return -5;
        code = code * 10 + (*d - '0');
    }
    if (code < 100 || code > 699) return -5;
    if (lineEnd >= end) {
        SIPC_TRACE(2, "No crlf found\n");
        return -5;
    }
    m->status = code;
    m->version = sipc_str_duplicate_n(p, static_cast<std::size_t>(blank1 - p));
    m->reason = sipc_str_duplicate_n(blank2 + 1, static_cast<std::size_t>(lineEnd - blank2 - 1));
    if (m->version == nullptr || m->reason == nullptr) return -4;
    *header_start = const_cast<char*>(lineEnd) + sipc_detail::lineEndLength(lineEnd, end);
    return 0;
}

// Header lines up to the empty line; body_position is set to the empty line, or back to
// the header block's start when the text ends before one.
int parseHeaders(sipc_message_record* m, char* p, const char* end, LineEnds* lineEnds,
                 char** body_position, FaultNote& note) {
    char* const blockStart = p;
    int room = SIPC_MESSAGE_HEADERS_MAX;
    for (;;) {
        if (p >= end) {
            SIPC_TRACE(4, "SIP message does not end with CRLFCRLF\n");
            *body_position = blockStart;
            return 0;
        }
        if (*p == '\r' || *p == '\n') {
            *body_position = p;
            return 0;
        }
        const char* lineEnd = lineEnds->from(p);
        const char* next = nullptr;
        int status;
        if (lineEnd != nullptr) {
            const char* after = lineEnd + sipc_detail::lineEndLength(lineEnd, end);
            status = after < end && (*after == ' ' || *after == '\t') ? -2 : 0;
            if (status == 0) next = after;
        } else {
            status = sipc_detail::findLineEnd(p, end, &lineEnd, &next);
        }
        char* colon = static_cast<char*>(std::memchr(
            p, ':', static_cast<std::size_t>((lineEnd != nullptr ? lineEnd : end) - p)));
        if (status == -2) {
            SIPC_TRACE(2, colon != nullptr ? "Malformed message\n" : "End of header Not found\n");
            return note(-5, SIPC_FAULT_HEADER);
        }
        if (status != 0) {
            SIPC_TRACE(2, "End of header Not found\n");
            return note(status, SIPC_FAULT_HEADER);
        }
        if (colon == nullptr) {
            SIPC_TRACE(2, "End of header Not found\n");
            return note(-5, SIPC_FAULT_HEADER);
        }
        // Terminate name and value inside the working copy: no copies are needed.
        std::string_view name =
            sipc_detail::trimmed(std::string_view(p, static_cast<std::size_t>(colon - p)));
        if (name.empty()) return note(-5, SIPC_FAULT_HEADER);
        std::string_view value = sipc_detail::trimmed(
            std::string_view(colon + 1, static_cast<std::size_t>(lineEnd - colon - 1)));
        char* nameText = const_cast<char*>(name.data());
        nameText[name.size()] = '\0';
        char* valueText = nullptr;
        if (!value.empty()) {
            valueText = const_cast<char*>(value.data());
            valueText[value.size()] = '\0';
        }
        status = storeHeaderLine(m, nameText, name.size(), valueText, value.size(), &room);
        if (status == kTooManyHeaders) {
            SIPC_TRACE(2, "More than %d header values\n", SIPC_MESSAGE_HEADERS_MAX);
            return note(-5, SIPC_FAULT_TOO_LARGE);
        }
        if (status != 0) {
            SIPC_TRACE(2, "End of header Not found\n");
            // The name was lower-cased in place by the store.
            return status == -4 ? -4 : note(-5, SIPC_FAULT_HEADER, headerDisplayName(name));
        }
        p = const_cast<char*>(next);
    }
}

int parseMultipart(sipc_message_record* m, const char* position, const char* end) {
    sipc_param_record* boundary = nullptr;
    int status = sipc_param_list_find(&m->content_type->params, "boundary", &boundary);
    if (status != 0) return status;
    if (boundary->value == nullptr) return -5;
    std::string_view value(boundary->value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (value.empty() || value.size() > 200) return -5;
    char delimiter[204] = "\n--";
    std::memcpy(delimiter + 3, value.data(), value.size());
    delimiter[3 + value.size()] = '\0';
    const std::size_t delimiterLength = 3 + value.size();

    const char* current = nullptr;
    if (sipc_buffer_find(delimiter, position, &current, end) != 0) return -5;
    for (;;) {
        const char* next = nullptr;
        if (sipc_buffer_find(delimiter, current + delimiterLength, &next, end) != 0) return -5;
        const char* partStart = current + delimiterLength + 1;
        if (partStart < next && (*partStart == '\r' || *partStart == '\n')) ++partStart;
        const char* partEnd = next;
        if (partEnd > partStart && partEnd[-1] == '\r') --partEnd;
        if (partStart >= partEnd) return -5;
        status =
            sipc_message_add_body_mime(m, partStart, static_cast<std::size_t>(partEnd - partStart));
        if (status != 0) return status;
        const char* after = next + delimiterLength;
        if (end - after >= 2 && after[0] == '-' && after[1] == '-') return 0;
        current = next;
    }
}

int parseBody(sipc_message_record* m, const char* position, const char* end, bool sawEmptyLine,
              FaultNote& note) {
    if (end - position < 3) return 0;
    const sipc_content_type_record* type = m->content_type;
    if (type == nullptr || type->type == nullptr || type->subtype == nullptr) return 0;
    if (sipc_str_icmp(type->type, "multipart") == 0) {
        if (!sawEmptyLine) return note(-5, SIPC_FAULT_BODY);  // parts cannot be told apart
        return note(parseMultipart(m, position, end), SIPC_FAULT_BODY);
    }
    int eol = sipc_detail::lineEndLength(position, end);
    if (!sawEmptyLine || eol == 0) return note(-5, SIPC_FAULT_BODY);
    const char* bodyStart = position + eol;
    std::size_t available = static_cast<std::size_t>(end - bodyStart);
    if (available == 0) return note(-5, SIPC_FAULT_BODY_LENGTH);
    std::size_t bodyLength;
    if (m->content_length != nullptr) {
        const char* text = m->content_length->value;
        std::size_t digits = std::strspn(text, "0123456789");
        int value = sipc_str_to_int(text);
        if (digits == 0 || text[digits] != '\0' || value < 0) {
            SIPC_TRACE(2, "Bad Content-Length\n");
            return note(-5, SIPC_FAULT_HEADER, "Content-Length");
        }
        bodyLength = static_cast<std::size_t>(value);
    } else {
        if (sipc_str_icmp(type->type, "application") != 0 ||
            sipc_str_icmp(type->subtype, "sdp") != 0)
            return note(-5, SIPC_FAULT_HEADER, "Content-Length");
        bodyLength = strnlen(bodyStart, available);
        char text[16];
        std::snprintf(text, sizeof text, "%i", static_cast<int>(bodyLength));
        int status = sipc_message_add_content_length(m, text);
        if (status != 0) return status;
    }
    if (bodyLength > available) {
        SIPC_TRACE(2, "Message was not receieved enterely. length=%i sipc_body_len=%i\n",
                   static_cast<int>(available), static_cast<int>(bodyLength));
        return note(-5, SIPC_FAULT_BODY_LENGTH);
    }
    return note(sipc_message_add_body(m, bodyStart, bodyLength), SIPC_FAULT_BODY);
}

// For a request: a CSeq whose number is not a 32-bit unsigned decimal, or whose method
// is not the request's, cannot describe this message.
int checkCseq(const sipc_message_record* m, FaultNote& note) {
    const sipc_cseq_record* cseq = m->cseq;
    if (cseq == nullptr) return 0;
    const char* number = cseq->number;
    std::size_t digits = std::strspn(number, "0123456789");
    if (digits == 0 || digits > 10 || number[digits] != '\0')
        return note(-5, SIPC_FAULT_HEADER, "CSeq");
    unsigned long long value = 0;
    for (std::size_t i = 0; i < digits; ++i)
        value = value * 10 + static_cast<unsigned>(number[i] - '0');
    if (value > 0xFFFFFFFFull) return note(-5, SIPC_FAULT_HEADER, "CSeq");
    if (cseq->method[0] == '\0') return note(-5, SIPC_FAULT_HEADER, "CSeq");
    if (m->method != nullptr && std::strcmp(m->method, cseq->method) != 0)
        return note(-5, SIPC_FAULT_CSEQ_METHOD);
    return 0;
}

int parse(sipc_message_record* m, const char* buffer, std::size_t length, bool fragment,
          sipc_parse_fault* fault = nullptr) {
    FaultNote note(fault);
    if (m == nullptr || buffer == nullptr) return -2;
    // The working copy: on the stack for most messages, through the hooks otherwise.
    sipc_detail::BasicScratchText<kLocalCopySize> workingCopy(std::string_view(buffer, length));
    char* copy = workingCopy.get();
    if (copy == nullptr) {
        SIPC_TRACE(2, "Could not allocate memory.\n");
        return -4;
    }
    char* p = copy;
    const char* end = copy + length;
    while (p < end && (*p == '\r' || *p == '\n')) ++p;
    LineEnds lineEnds;
    if (replaceAllLws(p, end, &lineEnds) == nullptr) {
        SIPC_TRACE(2, "NUL byte in header\n");
        return note(-5, SIPC_FAULT_HEADER);
    }

    char* headers = p;
    int status;
    if (end - p >= 4 && std::memcmp(p, "SIP/", 4) == 0)
        status = note(parseStatusLine(m, p, end, &headers), SIPC_FAULT_START_LINE);
    else
        status = parseRequestLine(m, p, end, &headers, note);
    if (status != 0) {
        if (!fragment || status == -4) {
            SIPC_TRACE(2, "Could not parse start line of message.\n");
            return status;
        }
        headers = p;
    }

    char* bodyPosition = nullptr;
    status = parseHeaders(m, headers, end, &lineEnds, &bodyPosition, note);
    if (status != 0) {
        SIPC_TRACE(2, "error in msg_headers_parse()\n");
        return status;
    }
    if (!fragment && (status = checkCseq(m, note)) != 0) {
        SIPC_TRACE(2, "Bad CSeq\n");
        return status;
    }
    bool sawEmptyLine = bodyPosition != headers ||
                        (bodyPosition < end && (*bodyPosition == '\r' || *bodyPosition == '\n'));
    status = parseBody(m, bodyPosition, end, sawEmptyLine, note);
    if (status != 0) {
        SIPC_TRACE(2, "error in msg_sipc_body_parse()\n");
        return status;
    }
    if (m->content_length == nullptr) (void)sipc_message_add_content_length(m, "0");
    return 0;
}

}  // namespace

namespace sipc_detail {

int findLineEnd(const char* p, const char* end, const char** line_end, const char** next) {
    *next = nullptr;
    *line_end = nullptr;
    // Most lines end with CR LF: find the LF, then any CR before it.
    auto length = static_cast<std::size_t>(end - p);
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', length));
    const char* limit = lf != nullptr ? lf : end;
    const auto* cr =
        static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(limit - p)));
    const char* q = cr != nullptr ? cr : lf;
    if (q == nullptr) return -5;
    *line_end = q;
    const char* after = q + lineEndLength(q, end);
    if (after < end && (*after == ' ' || *after == '\t')) return -2;
    *next = after;
    return 0;
}

}  // namespace sipc_detail

int sipc_message_parse_text(sipc_message_record* message, const char* buffer, std::size_t length) {
    return parse(message, buffer, length, false);
}

int sipc_message_parse_text_fault(sipc_message_record* message, const char* buffer,
                                  std::size_t length, sipc_parse_fault* fault) {
    return parse(message, buffer, length, false, fault);
}

int sipc_message_parse_fragment(sipc_message_record* message, const char* buffer,
                                std::size_t length) {
    return parse(message, buffer, length, true);
}

int sipc_message_store_header_list(sipc_message_record* message, char* name, const char* value) {
    if (name == nullptr) return -5;
    return storeHeaderLine(message, name, std::strlen(name), value,
                           value != nullptr ? std::strlen(value) : 0, nullptr);
}

int sipc_message_store_header(sipc_message_record* message, const char* name, const char* value) {
    if (name == nullptr) return -5;
    return storeValue(message, name, sipc_header_table_find(name), value);
}

int sipc_message_mark_via_source(sipc_message_record* message, const char* address, int port) {
    if (message == nullptr) return -2;
    if (message->status != 0) return 0;
    auto* via = static_cast<sipc_via_record*>(sipc_list_element_at(&message->via_list, 0));
    if (via == nullptr || via->host == nullptr || address == nullptr) return -2;
    // Only this side may say where a request came from: a "received" the sender wrote
    // would steer the answers and pass checks of the source address.
    // One walk of the nodes: a lookup by position restarts from the head every time, and
    // the sender chooses how many parameters there are.
    sipc_list_cursor cursor{};
    void* element = sipc_list_cursor_first(&via->params, &cursor);
    while (element != nullptr) {
        auto* param = static_cast<sipc_param_record*>(element);
        if (param->name == nullptr || sipc_str_icmp(param->name, "received") != 0) {
            element = sipc_list_cursor_next(&cursor);
            continue;
        }
        sipc_param_destroy(param);
        element = sipc_list_cursor_remove(&cursor);
    }
    sipc_param_record* rport = nullptr;
    if (sipc_param_list_find(&via->params, "rport", &rport) == 0 && rport->value == nullptr) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", port);
        rport->value = sipc_str_duplicate(text);
        if (rport->value == nullptr) return -4;
    }
    if (std::strcmp(via->host, address) != 0) {
        char* name = sipc_str_duplicate("received");
        char* value = sipc_str_duplicate(address);
        if (name == nullptr || value == nullptr) {
            sipc_mem_release(name);
            sipc_mem_release(value);
            return -4;
        }
        if (sipc_param_list_append(&via->params, name, value) != 0) return -4;
    }
    message->property = SIPC_PROPERTY_CHANGED;
    return 0;
}

int sipc_find_line_end(const char* text, const char** next_out) {
    *next_out = nullptr;
    if (text == nullptr) return -2;
    const char* lineEnd = nullptr;
    int status = sipc_detail::findLineEnd(text, text + std::strlen(text), &lineEnd, next_out);
    if (status == -5) SIPC_TRACE(2, "Final CRLF is missing\n");
    if (status == -2)
        SIPC_TRACE(1,
                   "Message that contains LWS must be processed with "
                   "sipc_util_replace_all_lws(char *tmp) before being parsed.\n");
    return status;
}

int sipc_buffer_find(const char* pattern, const char* start, const char** found_out,
                     const char* end) {
    *found_out = nullptr;
    if (pattern == nullptr || start == nullptr) return -2;
    std::size_t n = std::strlen(pattern);
    if (end <= start || static_cast<std::size_t>(end - start) < n) return -5;
    const void* found = memmem(start, static_cast<std::size_t>(end - start), pattern, n);
    if (found == nullptr) return -5;
    *found_out = static_cast<const char*>(found);
    return 0;
}

int sipc_find_blank_line(const char* text, const char** end_out) {
    *end_out = nullptr;
    const char* p = text;
    for (;;) {
        if (*p == '\0') {
            SIPC_TRACE(2, "Final CRLF is missing\n");
            return -5;
        }
        int eol = sipc_detail::lineEndLength(p, p + std::strlen(p));
        if (eol != 0) {
            *end_out = p + eol;
            return 0;
        }
        const char* next = nullptr;
        int status = sipc_find_line_end(p, &next);
        if (status != 0) return status;
        p = next;
    }
}
