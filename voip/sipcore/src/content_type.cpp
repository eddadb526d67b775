// Content-Type and Accept.
#include <cstring>
#include <string_view>

#include "format_detail.h"
#include "header_ops.h"
#include "record_helpers.h"
#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "text_builder.h"

namespace {

// Treats null and "" alike; the null test must come first because the second test reads the
// character.
bool emptyText(const char* text) {
    return text == nullptr || *text == '\0';
}

}  // namespace

int sipc_content_type_create(sipc_content_type_record** out) {
    auto* record =
        static_cast<sipc_content_type_record*>(sipc_mem_alloc(sizeof(sipc_content_type_record)));
    *out = record;
    if (record == nullptr) return -4;
    // The fields are cleared straight away so that destroy can run on a record whose parsing or
    // copying stopped halfway.
    record->type = record->subtype = nullptr;
    sipc_list_reset(&record->params);
    return 0;
}

void sipc_content_type_destroy(sipc_content_type_record* record) {
    if (record == nullptr) return;
    sipc_mem_release(record->type);
    sipc_mem_release(record->subtype);
    sipc_param_list_clear(&record->params);
    sipc_mem_release(record);
}

// Finds the slash and the first ';', reads the parameters, then checks and stores the two names.
// On failure the record may already hold parameters or one string, so the caller has to destroy
// it.
int sipc_content_type_parse_text(sipc_content_type_record* record, const char* text) {
    if (record == nullptr) return -2;
    // Empty text leaves type and subtype null and still succeeds; sipc_message_add_accept relies
    // on this to store an empty Accept.
    if (emptyText(text)) return 0;
    std::string_view all(text);
    std::size_t slash = all.find('/');
    if (slash == std::string_view::npos) return -5;
    std::size_t semi = all.find(';');
    if (semi != std::string_view::npos) {
        // A slash that first appears among the parameters does not separate type from subtype:
        // "text;q=a/b" has semi 4 and slash 8, and is refused.
        if (semi < slash) return -5;
        // The parameter text is passed on with its leading ';'.
        int status = sipc_generic_param_parse(&record->params, text + semi);
        if (status != 0) return status;
    }
    std::string_view type = sipc_detail::trimmed(all.substr(0, slash));
    // The length stops the subtype before the parameters. In "application/sdp;x=1" slash is 11 and
    // semi is 15, so 15 - 11 - 1 = 3 characters, "sdp"; without a ';' it runs to the end.
    std::string_view subtype = sipc_detail::trimmed(all.substr(
        slash + 1, semi == std::string_view::npos ? std::string_view::npos : semi - slash - 1));
    // A media type is two tokens around the slash; anything else names none.
    if (!sipc_detail::isToken(type) || !sipc_detail::isToken(subtype)) return -5;
    record->type = sipc_str_duplicate_n(type.data(), type.size());
    record->subtype = sipc_str_duplicate_n(subtype.data(), subtype.size());
    // If one duplicate fails the other stays in the record, to be released by destroy.
    return record->type != nullptr && record->subtype != nullptr ? 0 : -4;
}

namespace sipc_detail {

int appendContentType(TextBuilder& out, const sipc_content_type_record* record) {
    if (record == nullptr || record->type == nullptr || record->subtype == nullptr) return -2;
    out.append(record->type).append('/').append(record->subtype);
    for (const sipc_list_node* n = record->params.first; n != nullptr; n = n->next) {
        auto* p = static_cast<const sipc_param_record*>(n->element);
        // Each parameter is written as name=value, so one without a value makes the whole append
        // fail with -5, after earlier parts have already reached the builder.
        if (p->value == nullptr) return -5;
        out.append("; ").append(p->name).append('=').append(p->value);
    }
    return 0;
}

int appendAccept(TextBuilder& out, const sipc_content_type_record* record) {
    if (record == nullptr) return -2;
    // An Accept with neither part is legal and becomes a single blank; a record with just one part
    // falls through to appendContentType, which returns -2.
    if (emptyText(record->type) && emptyText(record->subtype)) {
        out.append(' ');
        return 0;
    }
    return appendContentType(out, record);
}

}  // namespace sipc_detail

int sipc_content_type_format(const sipc_content_type_record* record, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendContentType, record, text_out);
}

int sipc_accept_format(const sipc_content_type_record* record, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendAccept, record, text_out);
}

// Copies whatever fields are present, so an empty Accept record can be copied too, although
// appendContentType would refuse to format it.
int sipc_content_type_copy(const sipc_content_type_record* record,
                           sipc_content_type_record** copy_out) {
    *copy_out = nullptr;
    if (record == nullptr) return -2;
    sipc_content_type_record* copy = nullptr;
    if (sipc_content_type_create(&copy) != 0) return -4;
    int status = 0;
    if (record->type != nullptr && (copy->type = sipc_str_duplicate(record->type)) == nullptr)
        status = -4;
    if (status == 0 && record->subtype != nullptr &&
        (copy->subtype = sipc_str_duplicate(record->subtype)) == nullptr)
        status = -4;
    // Once status is nonzero the remaining copies are skipped, and the partial copy is destroyed
    // below with the first error returned.
    if (status == 0) status = sipc_detail::copyParams(record->params, &copy->params);
    if (status != 0) {
        sipc_content_type_destroy(copy);
        return status;
    }
    *copy_out = copy;
    return 0;
}

int sipc_message_add_content_type(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    // A message holds one Content-Type; a second is refused before its text is looked at, and the
    // first stays in place.
    if (message->content_type != nullptr) return -2;
    return sipc_detail::singleAdd(message, &message->content_type, text, -2,
                                  sipc_content_type_create, sipc_content_type_parse_text,
                                  sipc_content_type_destroy);
}

sipc_content_type_record* sipc_message_content_type_header(const sipc_message_record* message) {
    return message->content_type;
}

// Null or empty text still adds an entry here, because the parser accepts it and leaves the record
// empty.
int sipc_message_add_accept(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    sipc_content_type_record* record = nullptr;
    if (sipc_content_type_create(&record) != 0) return -4;
    int status = sipc_content_type_parse_text(record, text);
    if (status == 0 && sipc_list_insert_at(&message->accept_list, record, -1) < 0) status = -4;
    // The record joins the list only if the insertion worked, so on failure it is still owned here
    // and must be destroyed.
    if (status != 0) {
        sipc_content_type_destroy(record);
        return status;
    }
    // The message is marked as changed only after the new entry is in the list.
    message->property = SIPC_PROPERTY_CHANGED;
    return 0;
}

int sipc_message_accept_at(const sipc_message_record* message, int position,
                           sipc_content_type_record** out) {
    return sipc_detail::listAt(&message->accept_list, position, out);
}
