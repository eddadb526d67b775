// Headers made of one element and a parameter tail: Call-Info, Alert-Info, Error-Info
// and Content-Disposition (element in angle brackets or a token), Accept-Encoding and
// Accept-Language.
#include <cstring>
#include <string_view>

#include "format_detail.h"
#include "header_ops.h"
#include "name_addr_detail.h"
#include "record_helpers.h"
#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "text_builder.h"

namespace {

// The two records share their shape: an element and a parameter list.
template <typename R>
int createElement(R** out) {
    // The size comes from R, so each record type gets its own allocation size although the code is
    // shared.
    auto* record = static_cast<R*>(sipc_mem_alloc(sizeof(R)));
    *out = record;
    if (record == nullptr) return -4;
    // The element is nulled and the list reset at once, so destroyElement can be called on a
    // record that was never completely filled.
    record->element = nullptr;
    sipc_list_reset(&record->params);
    return 0;
}

// Releases the element and the parameters before the record that holds their pointers; a null
// record is accepted and ignored.
template <typename R>
void destroyElement(R* record) {
    if (record == nullptr) return;
    sipc_mem_release(record->element);
    sipc_param_list_clear(&record->params);
    sipc_mem_release(record);
}

// Reads the parameters from paramStart (npos: none) and the element before them.
template <typename R>
int parseElement(R* record, const char* text, std::size_t paramStart) {
    std::string_view all(text);
    if (paramStart != std::string_view::npos) {
        // The pointer starts at the ';' itself, so the parameter parser sees the separator. Its
        // error code is returned unchanged.
        int status = sipc_generic_param_parse(&record->params, text + paramStart);
        if (status != 0) return status;
    }
    // With paramStart at npos the substr takes the whole text. For "gzip;q=0.5" paramStart is 4
    // and the element is "gzip".
    std::string_view element = sipc_detail::trimmed(all.substr(0, paramStart));
    // Text such as ";q=1" has parameters but no element and is refused with -5; the parameters
    // already read stay in the record until the caller destroys it.
    if (element.empty()) return -5;
    record->element = sipc_str_duplicate_n(element.data(), element.size());
    return record->element != nullptr ? 0 : -4;
}

// Writes the element exactly as it was stored, so angle brackets kept by the parser come back out
// without being added here.
template <typename R>
int formatElement(sipc_detail::TextBuilder& out, const R* record) {
    if (record == nullptr || record->element == nullptr) return -2;
    out.append(record->element);
    sipc_detail::appendParams(out, record->params);
    return 0;
}

template <typename R>
int copyElement(const R* record, R** copy_out) {
    *copy_out = nullptr;
    // Unlike the Content-Type copy, this needs the element to be set and gives -2 without it.
    if (record == nullptr || record->element == nullptr) return -2;
    R* copy = nullptr;
    if (createElement(&copy) != 0) return -4;
    // The parameters are copied only if the element was; either failure destroys the partial copy
    // and leaves *copy_out null.
    int status = (copy->element = sipc_str_duplicate(record->element)) != nullptr ? 0 : -4;
    if (status == 0) status = sipc_detail::copyParams(record->params, &copy->params);
    if (status != 0) {
        destroyElement(copy);
        return status;
    }
    *copy_out = copy;
    return 0;
}

}  // namespace

// These named functions wrap the templates so that create, parse and destroy can be passed to
// listAdd for the Call-Info, Alert-Info and Error-Info lists.
int sipc_call_info_create(sipc_call_info_record** out) {
    return createElement(out);
}
void sipc_call_info_destroy(sipc_call_info_record* record) {
    destroyElement(record);
}
// Requires a '<' followed by a '>', and starts looking for parameters only after the '>', so a ';'
// inside the brackets stays in the element.
int sipc_call_info_parse_text(sipc_call_info_record* record, const char* text) {
    if (record == nullptr || text == nullptr) return -2;
    std::string_view all(text);
    std::size_t lt = all.find('<');
    // If there is no '<', gt takes the same npos, so the one test below covers both a missing '<'
    // and a missing '>'.
    std::size_t gt = lt == std::string_view::npos ? lt : all.find('>', lt);
    if (gt == std::string_view::npos) return -5;
    // For "<a;b>;x=1" gt is 4, so the search skips the ';' at 2 and finds the one at 5; the
    // element is "<a;b>", brackets included.
    return parseElement(record, text, all.find(';', gt));
}
// Shares the Call-Info record but asks for no brackets, so the first ';' ends the element:
// "session;handling=optional" is cut at 7 into "session" and its parameter.
int sipc_content_disposition_parse_text(sipc_call_info_record* record, const char* text) {
    if (record == nullptr || text == nullptr) return -2;
    return parseElement(record, text, std::string_view(text).find(';'));
}
namespace sipc_detail {

int appendCallInfo(TextBuilder& out, const sipc_call_info_record* record) {
    return formatElement(out, record);
}

int appendAcceptEncoding(TextBuilder& out, const sipc_accept_encoding_record* record) {
    return formatElement(out, record);
}

}  // namespace sipc_detail

int sipc_call_info_format(const sipc_call_info_record* record, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendCallInfo, record, text_out);
}
int sipc_call_info_copy(const sipc_call_info_record* record, sipc_call_info_record** copy_out) {
    return copyElement(record, copy_out);
}
// Returns the record's own string, not a copy, and needs a non-null record.
char* sipc_call_info_element_get(const sipc_call_info_record* record) {
    return record->element;
}
// The record takes over the pointer, and destroyElement later gives it to sipc_mem_release. The
// old string is not released here, so a caller replacing one must deal with it first.
void sipc_call_info_element_set(sipc_call_info_record* record, char* text) {
    record->element = text;
}

int sipc_message_add_call_info(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->call_info_list, text, sipc_call_info_create,
                                sipc_call_info_parse_text, sipc_call_info_destroy);
}
int sipc_message_call_info_at(const sipc_message_record* message, int position,
                              sipc_call_info_record** out) {
    return sipc_detail::listAt(&message->call_info_list, position, out);
}
// Alert-Info uses the Call-Info record and parser, so its element needs angle brackets too; only
// the target list differs.
int sipc_message_add_alert_info(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->alert_info_list, text, sipc_call_info_create,
                                sipc_call_info_parse_text, sipc_call_info_destroy);
}
int sipc_message_alert_info_at(const sipc_message_record* message, int position,
                               sipc_call_info_record** out) {
    return sipc_detail::listAt(&message->alert_info_list, position, out);
}
// Error-Info follows the same rules as Alert-Info, with a list of its own.
int sipc_message_add_error_info(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->error_info_list, text, sipc_call_info_create,
                                sipc_call_info_parse_text, sipc_call_info_destroy);
}
int sipc_message_error_info_at(const sipc_message_record* message, int position,
                               sipc_call_info_record** out) {
    return sipc_detail::listAt(&message->error_info_list, position, out);
}

int sipc_accept_encoding_create(sipc_accept_encoding_record** out) {
    return createElement(out);
}
void sipc_accept_encoding_destroy(sipc_accept_encoding_record* record) {
    destroyElement(record);
}
// The element may be any non-empty text before the first ';'; it is not checked against known
// encodings, which lets Accept-Language use the same parser.
int sipc_accept_encoding_parse_text(sipc_accept_encoding_record* record, const char* text) {
    if (record == nullptr || text == nullptr) return -2;
    return parseElement(record, text, std::string_view(text).find(';'));
}
int sipc_accept_encoding_format(const sipc_accept_encoding_record* record, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendAcceptEncoding, record, text_out);
}
int sipc_accept_encoding_copy(const sipc_accept_encoding_record* record,
                              sipc_accept_encoding_record** copy_out) {
    return copyElement(record, copy_out);
}
char* sipc_accept_encoding_element_get(const sipc_accept_encoding_record* record) {
    return record->element;
}
// Ownership works as in sipc_call_info_element_set.
void sipc_accept_encoding_element_set(sipc_accept_encoding_record* record, char* text) {
    record->element = text;
}

int sipc_message_add_accept_encoding(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->accept_encoding_list, text,
                                sipc_accept_encoding_create, sipc_accept_encoding_parse_text,
                                sipc_accept_encoding_destroy);
}
int sipc_message_accept_encoding_at(const sipc_message_record* message, int position,
                                    sipc_accept_encoding_record** out) {
    return sipc_detail::listAt(&message->accept_encoding_list, position, out);
}
// A language entry has the same shape as an encoding, so the record type is reused: "da;q=0.8" is
// cut at 2 into element "da" and parameter q.
int sipc_message_add_accept_language(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->accept_language_list, text,
                                sipc_accept_encoding_create, sipc_accept_encoding_parse_text,
                                sipc_accept_encoding_destroy);
}
// The entries are sipc_accept_encoding_record objects, so the accept-encoding getter, format and
// copy functions apply to them as well.
int sipc_message_accept_language_at(const sipc_message_record* message, int position,
                                    sipc_accept_encoding_record** out) {
    return sipc_detail::listAt(&message->accept_language_list, position, out);
}
