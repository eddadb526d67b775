// Via header: record, parser, text form with bracketed IPv6 hosts, copy and comparison.
#include "sipcore/via.h"
#include "format_detail.h"
#include "record_helpers.h"

#include <cstring>
#include <string_view>

#include "header_ops.h"
#include "name_addr_detail.h"
#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/text.h"
#include "text_builder.h"

// Holds one Via value as separately allocated strings plus a parameter list, and turns header text
// into that record and back. A record starts empty, the parser fills it and appendVia writes it
// out. Formatting and comparison both go through that one writer, so two values are equal when
// their written forms are. The message functions build records with the same create, parse and
// destroy steps and put them in the message's list. Errors are negative: -2 for missing input, -4
// for failed storage, -5 for text that does not fit the syntax.
int sipc_via_create(sipc_via_record** out) {
    auto* via = static_cast<sipc_via_record*>(sipc_mem_alloc(sizeof(sipc_via_record)));
    *out = via;
    if (via == nullptr) return -4;
    via->version = via->protocol = via->host = via->port = via->comment = nullptr;
    sipc_list_reset(&via->params);
    return 0;
}

// A record left half filled by a failed parse or copy ends here too, which is why create sets the
// pointers to null first. The record itself goes last, since its fields are read until then.
void sipc_via_destroy(sipc_via_record* via) {
    if (via == nullptr) return;
    sipc_mem_release(via->version);
    sipc_mem_release(via->protocol);
    sipc_mem_release(via->host);
    sipc_mem_release(via->port);
    sipc_mem_release(via->comment);
    sipc_param_list_clear(&via->params);
    sipc_mem_release(via);
}

// Stores each part as it is found and returns at the first fault, so a failed record may hold some
// fields and still has to be destroyed by the caller. The text before the first slash is not
// examined.
int sipc_via_parse_text(sipc_via_record* via, const char* text) {
    if (via == nullptr || text == nullptr) return -2;
    const std::string_view all(text);
    std::size_t slash1 = all.find('/');
    if (slash1 == std::string_view::npos) return -5;
    std::size_t slash2 = all.find('/', slash1 + 1);
    if (slash2 == std::string_view::npos || slash2 == slash1 + 1) return -5;
    std::string_view version = sipc_detail::trimmed(all.substr(slash1 + 1, slash2 - slash1 - 1));
    if (version.empty()) return -5;
    if (sipc_detail::storeText(&via->version, version) != 0) return -4;

    // Blanks may follow the second slash. In "SIP / 2.0 / UDP  h" that slash is at 10, protoStart
    // moves from 11 to 12, and the blank that ends UDP is found at 15.
    std::size_t protoStart = slash2 + 1;
    while (protoStart < all.size() && all[protoStart] == ' ') ++protoStart;
    if (protoStart > slash2 + 1 && all.size() - protoStart <= 1) return -5;
    std::size_t blank = all.find(' ', protoStart == slash2 + 1 ? protoStart : protoStart + 1);
    if (blank == std::string_view::npos) return -5;
    std::string_view protocol = sipc_detail::trimmed(all.substr(protoStart, blank - protoStart));
    if (protocol.empty()) return -5;
    if (sipc_detail::storeText(&via->protocol, protocol) != 0) return -4;

    // The sent-by part with its parameters runs from the blank to the comment (or end).
    std::size_t end = all.size();
    std::size_t paren = all.find('(', blank);
    if (paren != std::string_view::npos) {
        std::size_t close = all.find(')', paren);
        // Refuses a comment that is not closed, one that is empty as in "h ()", and one that
        // starts right after the blank as in "UDP (x)", which leaves no room for a host.
        if (close == std::string_view::npos || close <= paren + 1 || paren <= blank + 1) return -5;
        if (sipc_detail::storeText(&via->comment, all.substr(paren + 1, close - paren - 1)) != 0)
            return -4;
        end = paren - 1;
    }
    std::size_t semi = all.find(';', blank);
    // A semicolon inside the comment lies beyond end and starts no parameters. Otherwise end moves
    // back to the semicolon, so the port and host below are cut from text without parameters.
    if (semi != std::string_view::npos && semi < end) {
        int status = sipc_detail::parseParams(&via->params, all.substr(semi, end - semi));
        if (status != 0) return status;
        end = semi;
    }
    std::string_view sentBy = all.substr(blank, end - blank);
    std::size_t portSearchFrom = 0;
    std::size_t open = sentBy.find('[');
    if (open != std::string_view::npos) {
        std::size_t close = sentBy.find(']', open);
        if (close == std::string_view::npos || close <= open + 1) return -5;
        std::string_view host = sipc_detail::trimmed(sentBy.substr(open + 1, close - open - 1));
        if (host.empty()) return -5;
        if (sipc_detail::storeText(&via->host, host) != 0) return -4;
        // The colons of an IPv6 address must not be taken for the port separator. In
        // "[fe80::1]:5062" the search starts at the closing bracket and finds the colon before
        // 5062.
        portSearchFrom = close;
    }
    std::size_t colon = sentBy.find(':', portSearchFrom);
    if (colon != std::string_view::npos) {
        std::string_view port = sipc_detail::trimmed(sentBy.substr(colon + 1));
        if (port.empty()) return -5;
        if (sipc_detail::storeText(&via->port, port) != 0) return -4;
        sentBy = sentBy.substr(0, colon);
    }
    // A host still null means no brackets were seen. This relies on the record having no host
    // before the parse, as after create.
    if (via->host == nullptr) {
        std::string_view host = sipc_detail::trimmed(sentBy);
        if (host.empty()) return -5;
        if (sipc_detail::storeText(&via->host, host) != 0) return -4;
    }
    return 0;
}

namespace sipc_detail {

int appendVia(TextBuilder& out, const sipc_via_record* via) {
    if (via == nullptr || via->host == nullptr || via->version == nullptr ||
        via->protocol == nullptr)
        return -2;
    out.append("SIP/").append(via->version).append('/').append(via->protocol).append(' ');
    // The parser stores an IPv6 host without its brackets, so a colon in the host is the sign to
    // write them again; otherwise the port could not be told apart.
    if (std::strchr(via->host, ':') != nullptr)
        out.append('[').append(via->host).append(']');
    else
        out.append(via->host);
    if (via->port != nullptr) out.append(':').append(via->port);
    appendParams(out, via->params);
    if (via->comment != nullptr) out.append(" (").append(via->comment).append(')');
    return 0;
}

}  // namespace sipc_detail

int sipc_via_format(const sipc_via_record* via, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendVia, via, text_out);
}

// The output is set to null first and gets the copy when every part has succeeded. After a failed
// step the later ones are skipped and the partial copy is destroyed.
int sipc_via_copy(const sipc_via_record* via, sipc_via_record** copy_out) {
    *copy_out = nullptr;
    if (via == nullptr || via->version == nullptr || via->protocol == nullptr ||
        via->host == nullptr)
        return -2;
    sipc_via_record* copy = nullptr;
    if (sipc_via_create(&copy) != 0) return -4;
    int status = sipc_detail::copyText(via->version, &copy->version);
    if (status == 0) status = sipc_detail::copyText(via->protocol, &copy->protocol);
    if (status == 0) status = sipc_detail::copyText(via->host, &copy->host);
    if (status == 0) status = sipc_detail::copyText(via->port, &copy->port);
    if (status == 0) status = sipc_detail::copyText(via->comment, &copy->comment);
    if (status == 0) status = sipc_detail::copyParams(via->params, &copy->params);
    if (status != 0) {
        sipc_via_destroy(copy);
        return status;
    }
    *copy_out = copy;
    return 0;
}

// The result points into the record's parameter list, so it must not be freed and must not be used
// after the record is destroyed.
const char* sipc_via_branch(const sipc_via_record* via) {
    sipc_param_record* branch = nullptr;
    if (via == nullptr || sipc_param_list_find(&via->params, "branch", &branch) != 0)
        return nullptr;
    return branch->value;
}

// Compares the written forms, so blanks dropped by the parser do not count but letter case does. A
// record that cannot be formatted gives its format error instead of -1.
int sipc_via_compare(const sipc_via_record* a, const sipc_via_record* b) {
    if (a == nullptr || b == nullptr) return -2;
    char* ta = nullptr;
    char* tb = nullptr;
    int status = sipc_via_format(a, &ta);
    if (status != 0) return status;
    status = sipc_via_format(b, &tb);
    if (status != 0) {
        sipc_mem_release(ta);
        return status;
    }
    int result = std::strcmp(ta, tb) == 0 ? 0 : -1;
    sipc_mem_release(ta);
    sipc_mem_release(tb);
    return result;
}

int sipc_message_add_via(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->via_list, text, sipc_via_create,
                                sipc_via_parse_text, sipc_via_destroy);
}

int sipc_message_add_top_via(sipc_message_record* message, const char* text) {
    if (message == nullptr || text == nullptr) return -2;
    if (*text == '\0') return -5;
    sipc_via_record* via = nullptr;
    if (sipc_via_create(&via) != 0) return -4;
    int status = sipc_via_parse_text(via, text);
    // Position 0 puts the new Via ahead of those already there. Once inserted it belongs to the
    // list; before that, any failure leaves it to be destroyed here.
    if (status == 0 && sipc_list_insert_at(&message->via_list, via, 0) < 0) status = -4;
    if (status != 0) {
        sipc_via_destroy(via);
        return status;
    }
    message->property = SIPC_PROPERTY_CHANGED;
    return 0;
}

int sipc_message_via_at(const sipc_message_record* message, int position,
                        sipc_via_record** via_out) {
    if (message == nullptr) {
        *via_out = nullptr;
        return -2;
    }
    return sipc_detail::listAt(&message->via_list, position, via_out);
}

// The getter lends the record's own pointer. The setter keeps the given pointer without copying
// it, and destroy later passes it to sipc_mem_release, so the text must come from the matching
// allocator and not be freed by the caller.
#define SIPC_VIA_ACCESSOR(field)                                    \
    char* sipc_via_##field##_get(const sipc_via_record* via) {      \
        return via != nullptr ? via->field : nullptr;               \
    }                                                               \
    void sipc_via_##field##_set(sipc_via_record* via, char* text) { \
        via->field = text;                                          \
    }
SIPC_VIA_ACCESSOR(version)
SIPC_VIA_ACCESSOR(protocol)
SIPC_VIA_ACCESSOR(host)
SIPC_VIA_ACCESSOR(port)
SIPC_VIA_ACCESSOR(comment)
