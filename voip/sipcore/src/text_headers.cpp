// Headers held as one text: Content-Length, Mime-Version, Allow and Content-Encoding.
#include <cstdio>

#include "header_ops.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"

namespace {

int addSingleText(sipc_message_record* message, sipc_text_value** field, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::singleAdd(message, field, text, -5, sipc_text_value_create,
                                  sipc_text_value_parse_text, sipc_text_value_destroy);
}

int addListText(sipc_message_record* message, sipc_list_head* list, const char* text) {
    return sipc_detail::listAdd(message, list, text, sipc_text_value_create,
                                sipc_text_value_parse_text, sipc_text_value_destroy);
}

}  // namespace

int sipc_message_add_content_length(sipc_message_record* message, const char* text) {
    // Checked here, before the address of a field inside the message is formed; the same check in
    // addSingleText would come only after that address had been taken from a null pointer.
    if (message == nullptr) return -2;
    return addSingleText(message, &message->content_length, text);
}

int sipc_message_add_content_length_int(sipc_message_record* message, int length) {
    // Zero and negative lengths are turned away with -5 before anything is formatted, so the text
    // handed on is digits only, with no sign.
    if (length <= 0) return -5;
    // Wide enough for the largest 32-bit int: 2147483647 takes ten characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%i", length);
    return sipc_message_add_content_length(message, text);
}

sipc_text_value* sipc_message_content_length_header(const sipc_message_record* message) {
    return message->content_length;
}

int sipc_message_add_mime_version(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return addSingleText(message, &message->mime_version, text);
}

sipc_text_value* sipc_message_mime_version_header(const sipc_message_record* message) {
    return message->mime_version;
}

int sipc_message_add_allow(sipc_message_record* message, const char* text) {
    // The list path has no null check in addListText, so this one must stay ahead of taking the
    // list's address.
    if (message == nullptr) return -2;
    return addListText(message, &message->allow_list, text);
}

int sipc_message_allow_at(const sipc_message_record* message, int position, sipc_text_value** out) {
    return sipc_detail::listAt(&message->allow_list, position, out);
}

int sipc_message_add_content_encoding(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return addListText(message, &message->content_encoding_list, text);
}

int sipc_message_content_encoding_at(const sipc_message_record* message, int position,
                                     sipc_text_value** out) {
    return sipc_detail::listAt(&message->content_encoding_list, position, out);
}

// Bounds the decimal digits of a number without dividing by ten. The loop counts hexadecimal
// digits, at least one even for 0, and each is worth at most about 1.2 decimal ones, hence the
// factor 5/4, rounded down, plus one. 255 has two hex digits: 10 / 4 + 1 = 3. 4294967295 has
// eight: 40 / 4 + 1 = 11, for ten digits. A terminator is not part of the bound.
int sipc_decimal_size(unsigned number) {
    int digits = 1;
    while (number >>= 4) ++digits;
    return 5 * digits / 4 + 1;
}
