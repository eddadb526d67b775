// Name-address headers: the record shared by From, To, Contact, Route and Record-Route,
// its parser, text form, copy and comparisons.
#include "sipcore/name_addr.h"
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

namespace {

// The first parameter whose name begins with "tag" (case-sensitive).
const sipc_param_record* tagLike(const sipc_list_head& params) {
    // Matching takes three characters, so both "tag" and "tagging" are accepted while "Tag" is
    // not. sipc_name_addr_tag_param is stricter about length, so the two lookups can pick
    // different parameters from the same list.
    for (const sipc_list_node* n = params.first; n != nullptr; n = n->next) {
        auto* p = static_cast<const sipc_param_record*>(n->element);
        if (std::strncmp(p->name, "tag", 3) == 0) return p;
    }
    return nullptr;
}

}  // namespace

namespace sipc_detail {

// Appends ";name=value" or ";name" for each parameter.
void appendParams(TextBuilder& out, const sipc_list_head& params) {
    // The ';' goes in front of each parameter, so the text can directly follow the closing '>' and
    // an empty list adds nothing.
    for (const sipc_list_node* n = params.first; n != nullptr; n = n->next) {
        auto* p = static_cast<const sipc_param_record*>(n->element);
        out.append(';').append(p->name);
        // A null value means a bare name such as ";lr". An empty value that is not null still gets
        // its '=' and comes out as ";name=".
        if (p->value != nullptr) out.append('=').append(p->value);
    }
}

}  // namespace sipc_detail

// Sets the display name, URL and parameter list to their empty states, so the record can be
// destroyed at any later point, even after a parse that stopped halfway. On failure *out is null
// and the result is -4.
int sipc_name_addr_create(sipc_name_addr** out) {
    auto* record = static_cast<sipc_name_addr*>(sipc_mem_alloc(sizeof(sipc_name_addr)));
    *out = record;
    if (record == nullptr) return -4;
    record->display_name = nullptr;
    sipc_url_reset(&record->url);
    sipc_list_reset(&record->params);
    return 0;
}

// Releases the parts first and the record last, since the parts are reached through it. Null is
// accepted.
void sipc_name_addr_destroy(sipc_name_addr* record) {
    if (record == nullptr) return;
    sipc_url_clear(&record->url);
    sipc_mem_release(record->display_name);
    sipc_param_list_clear(&record->params);
    sipc_mem_release(record);
}

// Expects a freshly created record, because the display name is stored without looking at an
// earlier one. It finds the display name and the start of the URI, then the URI's end and the
// parameters, and parses the URI last. After an error the parts already stored stay in the record,
// and the caller destroys it as sipc_route_list_add does. Null input gives -2, malformed text -5
// and a failed allocation -4; codes from the parameter and URL parsers pass through unchanged.
int sipc_name_addr_parse_text(sipc_name_addr* record, const char* text) {
    if (record == nullptr || text == nullptr) return -2;
    const std::string_view all(text);
    std::size_t quote = all.find('"');
    std::size_t lt = all.find('<');
    // An opening '<' needs a '>' somewhere after it; without one the text is refused before
    // anything is stored.
    if (lt != std::string_view::npos && all.find('>', lt) == std::string_view::npos) return -5;

    std::size_t uriStart = 0;
    // Only a quote ahead of the first '<' starts a quoted display name. A quote further on, for
    // instance in a parameter value, leads to the unquoted branch.
    if (quote != std::string_view::npos && lt != std::string_view::npos && quote < lt) {
        const char* open = sipc_find_unescaped_quote(text);
        if (open == nullptr) return -5;
        const char* close = sipc_find_unescaped_quote(open + 1);
        if (close == nullptr) return -5;
        auto openAt = static_cast<std::size_t>(open - text);
        auto closeAt = static_cast<std::size_t>(close - text);
        // The plain search above also stops at an escaped quote, so the first unescaped one may
        // turn out to lie beyond the '<'.
        if (lt < openAt) return -5;
        // A quoted name may itself contain '<', so the search starts again at the closing quote.
        // In "a<b" <sip:x@y> the first '<' is at 2, the closing quote at 4 and the real bracket at
        // 6, which puts uriStart at 7.
        lt = all.find('<', closeAt);
        if (lt == std::string_view::npos) return -5;
        // The quoted display name is the whole display name: a quote left unescaped
        // inside it ends it early, and what follows before the URI is no part of it.
        if (!sipc_detail::trimmed(all.substr(0, openAt)).empty() ||
            !sipc_detail::trimmed(all.substr(closeAt + 1, lt - closeAt - 1)).empty())
            return -5;
        // The quotes are stored with the name, so the formatter can write it back without adding
        // any. For "Bob" at the start of the text, openAt is 0 and closeAt is 4, which copies five
        // characters.
        record->display_name = sipc_str_duplicate_n(open, closeAt - openAt + 1);
        if (record->display_name == nullptr) return -4;
        uriStart = lt + 1;
    } else if (lt != std::string_view::npos) {
        std::string_view display = all.substr(0, lt);
        while (!display.empty() && sipc_is_trim_char(display.front())) display.remove_prefix(1);
        while (!display.empty() && sipc_is_trim_char(display.back())) display.remove_suffix(1);
        // A name of nothing but trimmed characters leaves display_name null instead of storing "",
        // so appendNameAddr does not write a stray space before the '<'.
        if (!display.empty()) {
            record->display_name = sipc_str_duplicate_n(display.data(), display.size());
            if (record->display_name == nullptr) return -4;
        }
        uriStart = lt + 1;
    }

    std::size_t uriEnd;
    std::size_t paramStart = std::string_view::npos;
    bool endedAtText = false;
    std::size_t gt = all.find('>', uriStart);
    // With a '>' present, only a ';' behind it starts header parameters. One inside the brackets
    // stays part of the URI text.
    if (gt != std::string_view::npos) {
        uriEnd = gt;
        paramStart = all.find(';', gt);
    } else {
        // Without brackets the parameters go to the header, not the URI. Searching from the '@'
        // keeps a ';' in the user part from cutting the URI short: in sip:a;b@host;tag=1 the '@'
        // is at 7 and the cut falls at 12, leaving sip:a;b@host. Without an '@' the first ';' ends
        // the URI.
        std::size_t at = all.find('@', uriStart);
        paramStart = all.find(';', at != std::string_view::npos ? at : uriStart);
        uriEnd = paramStart != std::string_view::npos ? paramStart : all.size();
        endedAtText = paramStart == std::string_view::npos;
    }
    if (paramStart != std::string_view::npos) {
        int status = sipc_detail::parseParams(&record->params, all.substr(paramStart));
        if (status != 0) return status;
    }
    // Each search for the end began at uriStart, so this subtraction cannot wrap below zero.
    std::size_t uriLength = uriEnd - uriStart;
    // The minimum depends on how the URI ended: sip:a alone passes with 5 characters, while
    // <sip:a> is refused because a URI closed by '>' or ';' needs 6.
    if (uriLength < (endedAtText ? 5u : 6u)) return -5;
    return sipc_detail::parseUrl(&record->url, std::string_view(text + uriStart, uriLength));
}

namespace sipc_detail {

// The URL is always put in angle brackets, even if the parsed text had none, so that the
// parameters written after '>' read back as the header's and not the URL's. If the URL fails, what
// was already appended stays in the builder.
int appendNameAddr(TextBuilder& out, const sipc_name_addr* record) {
    if (record == nullptr) return -2;
    if (record->display_name != nullptr) out.append(record->display_name).append(' ');
    out.append('<');
    int status = appendUrl(out, &record->url);
    if (status != 0) return status;
    out.append('>');
    appendParams(out, record->params);
    return 0;
}

}  // namespace sipc_detail

int sipc_name_addr_format(const sipc_name_addr* record, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendNameAddr, record, text_out);
}

// Makes a deep copy in steps, each skipped once an earlier one has failed. The caller sees the
// copy only when it is complete; otherwise *copy_out stays null and the partial copy is destroyed.
int sipc_name_addr_copy(const sipc_name_addr* record, sipc_name_addr** copy_out) {
    *copy_out = nullptr;
    if (record == nullptr) return -2;
    sipc_name_addr* copy = nullptr;
    if (sipc_name_addr_create(&copy) != 0) return -4;
    int status = 0;
    if (record->display_name != nullptr &&
        (copy->display_name = sipc_str_duplicate(record->display_name)) == nullptr)
        status = -4;
    if (status == 0) status = sipc_url_copy(&record->url, &copy->url);
    if (status == 0) status = sipc_detail::copyParams(record->params, &copy->params);
    if (status != 0) {
        sipc_name_addr_destroy(copy);
        return status;
    }
    *copy_out = copy;
    return 0;
}

// Returns 0 for the same tag, -1 for different ones and -2 for a null record. Two records without
// a tag count as the same, but a tag on one side only is a difference.
int sipc_name_addr_same_tag(const sipc_name_addr* a, const sipc_name_addr* b) {
    if (a == nullptr || b == nullptr) return -2;
    const sipc_param_record* ta = sipc_name_addr_tag_param(a);
    const sipc_param_record* tb = sipc_name_addr_tag_param(b);
    if (ta == nullptr && tb == nullptr) return 0;
    if (ta == nullptr || tb == nullptr) return -1;
    // Values are compared case-sensitively, and both must be present: two bare ";tag" parameters
    // end in -1.
    if (ta->value != nullptr && tb->value != nullptr && std::strcmp(ta->value, tb->value) == 0)
        return 0;
    return -1;
}

// Looser than sipc_name_addr_same_tag: the tags matter only if both sides have one with a value.
// <sip:a@h> and <sip:a@h>;tag=1 therefore match here, though same_tag returns -1 for them. Display
// names play no part.
int sipc_name_addr_compare(const sipc_name_addr* a, const sipc_name_addr* b) {
    if (a == nullptr || b == nullptr) return -2;
    if (std::strcmp(a->url.host, b->url.host) != 0 || std::strcmp(a->url.user, b->url.user) != 0)
        return -1;
    const sipc_param_record* ta = tagLike(a->params);
    const sipc_param_record* tb = tagLike(b->params);
    if (ta != nullptr && tb != nullptr && ta->value != nullptr && tb->value != nullptr &&
        std::strcmp(ta->value, tb->value) != 0)
        return -1;
    return 0;
}

// Hands out the record's own string, not a copy, so it must not be used after the record is
// destroyed.
char* sipc_name_addr_display_name_get(const sipc_name_addr* record) {
    return record != nullptr ? record->display_name : nullptr;
}
// Stores the pointer itself. The record owns the text from then on and releases it with
// sipc_mem_release, so it must come from the matching allocator.
void sipc_name_addr_display_name_set(sipc_name_addr* record, char* text) {
    record->display_name = text;
}
sipc_url* sipc_name_addr_url_get(sipc_name_addr* record) {
    return record != nullptr ? &record->url : nullptr;
}
void sipc_name_addr_url_set(sipc_name_addr* record, const sipc_url* url) {
    record->url = *url;
}
int sipc_name_addr_param_at(const sipc_name_addr* record, int position,
                            sipc_param_record** param_out) {
    if (record == nullptr) return -2;
    return sipc_detail::listAt(&record->params, position, param_out);
}

// From and To.
int sipc_message_add_from(sipc_message_record* message, const char* text) {
    // From has a single slot in the message, unlike the Route headers with their lists. The helper
    // receives the create, parse and destroy functions for the record that goes there.
    return sipc_detail::singleAdd(message, &message->from, text, -5, sipc_name_addr_create,
                                  sipc_name_addr_parse_text, sipc_name_addr_destroy);
}
sipc_name_addr* sipc_message_from_header(const sipc_message_record* message) {
    return message->from;
}
int sipc_message_add_to(sipc_message_record* message, const char* text) {
    return sipc_detail::singleAdd(message, &message->to, text, -5, sipc_name_addr_create,
                                  sipc_name_addr_parse_text, sipc_name_addr_destroy);
}
sipc_name_addr* sipc_message_to_header(const sipc_message_record* message) {
    return message->to;
}
// To, Route and Record-Route use the same record as From, so their functions only forward. A
// change to a sipc_name_addr function reaches all of these headers.
int sipc_to_create(sipc_name_addr** out) {
    return sipc_name_addr_create(out);
}
void sipc_to_destroy(sipc_name_addr* record) {
    sipc_name_addr_destroy(record);
}
int sipc_to_parse_text(sipc_name_addr* record, const char* text) {
    return sipc_name_addr_parse_text(record, text);
}
int sipc_to_format(const sipc_name_addr* record, char** text_out) {
    return sipc_name_addr_format(record, text_out);
}
int sipc_to_copy(const sipc_name_addr* record, sipc_name_addr** copy_out) {
    return sipc_name_addr_copy(record, copy_out);
}
int sipc_to_same_tag(const sipc_name_addr* a, const sipc_name_addr* b) {
    return sipc_name_addr_same_tag(a, b);
}

// Route and Record-Route.
int sipc_message_add_route(sipc_message_record* message, const char* text) {
    // Checked here because the next statement already forms the address of a member of the
    // message.
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->route_list, text, sipc_name_addr_create,
                                sipc_name_addr_parse_text, sipc_name_addr_destroy);
}
int sipc_message_route_at(const sipc_message_record* message, int position,
                          sipc_name_addr** route_out) {
    return sipc_detail::listAt(&message->route_list, position, route_out);
}
int sipc_route_create(sipc_name_addr** out) {
    return sipc_name_addr_create(out);
}
void sipc_route_destroy(sipc_name_addr* record) {
    sipc_name_addr_destroy(record);
}
int sipc_route_parse_text(sipc_name_addr* record, const char* text) {
    return sipc_name_addr_parse_text(record, text);
}
int sipc_route_format(const sipc_name_addr* record, char** text_out) {
    return sipc_name_addr_format(record, text_out);
}
int sipc_message_add_record_route(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->record_route_list, text, sipc_name_addr_create,
                                sipc_name_addr_parse_text, sipc_name_addr_destroy);
}
int sipc_message_record_route_at(const sipc_message_record* message, int position,
                                 sipc_name_addr** route_out) {
    return sipc_detail::listAt(&message->record_route_list, position, route_out);
}
int sipc_record_route_create(sipc_name_addr** out) {
    return sipc_name_addr_create(out);
}
void sipc_record_route_destroy(sipc_name_addr* record) {
    sipc_name_addr_destroy(record);
}
int sipc_record_route_parse_text(sipc_name_addr* record, const char* text) {
    return sipc_name_addr_parse_text(record, text);
}
int sipc_record_route_format(const sipc_name_addr* record, char** text_out) {
    return sipc_name_addr_format(record, text_out);
}

// Creates a route list that stands apart from any message. Its head is a separate allocation which
// sipc_route_list_destroy releases, so that function must not be given a list embedded in a
// message.
int sipc_route_list_create(sipc_list_head** list_out) {
    auto* list = static_cast<sipc_list_head*>(sipc_mem_alloc(sizeof(sipc_list_head)));
    *list_out = list;
    if (list == nullptr) return -4;
    sipc_list_reset(list);
    return 0;
}

// Returns the non-negative result of the insertion, or -1 for every failure, whatever code the
// parser gave. Null or empty text adds nothing and returns 0, which is not an error.
int sipc_route_list_add(sipc_list_head* list, const char* text) {
    if (list == nullptr) return -1;
    if (text == nullptr || *text == '\0') return 0;
    sipc_name_addr* route = nullptr;
    if (sipc_route_create(&route) != 0) return -1;
    if (sipc_route_parse_text(route, text) != 0) {
        sipc_route_destroy(route);
        return -1;
    }
    int count = sipc_list_insert_at(list, route, -1);
    // The route belongs to this function until the insertion succeeds, which is why both failure
    // paths destroy it. Afterwards the list owns it.
    if (count < 0) {
        sipc_route_destroy(route);
        return -1;
    }
    return count;
}

int sipc_route_list_at(const sipc_list_head* list, int position, sipc_name_addr** route_out) {
    return sipc_detail::listAt(list, position, route_out);
}

void sipc_route_list_destroy(sipc_list_head* list) {
    if (list == nullptr) return;
    // The routes are destroyed before the head, as they can only be reached through it.
    sipc_list_clear_with(list, sipc_detail::destroyAs<sipc_name_addr, sipc_name_addr_destroy>);
    sipc_mem_release(list);
}
