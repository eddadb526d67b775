// Extension headers (any header the header table does not know) and single-text values.
#include <cstring>
#include <string_view>

#include "format_detail.h"
#include "header_ops.h"
#include "record_helpers.h"
#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/text.h"
#include "text_builder.h"

namespace {

// Extension headers live as name and value records in a message's extension_headers list, and
// single-text values as records with one string. Adding at the end, adding at the top and
// replacing all end in insertHeader, which builds a record from trimmed copies, marks the message
// changed and gives the record to the list. Lookup walks that same list and reports positions in
// it. A record owns its texts and destroy releases them with the record. Formatting goes through
// the append writers, which formatWith turns into a new text.
char* trimmedCopy(const char* text) {
    std::string_view trimmed = sipc_detail::trimmed(text);
    return sipc_str_duplicate_n(trimmed.data(), trimmed.size());
}

// A new extension header holding trimmed copies; null without memory.
sipc_header_record* makeHeader(const char* name, const char* value) {
    sipc_header_record* header = nullptr;
    if (sipc_header_create(&header) != 0) return nullptr;
    header->name = trimmedCopy(name);
    if (value != nullptr) header->value = trimmedCopy(value);
    // A null value is allowed and stays null, so only a copy that was asked for and did not arrive
    // counts as a failure. Create has set both fields to null, which lets destroy take a
    // half-filled record.
    if (header->name == nullptr || (value != nullptr && header->value == nullptr)) {
        sipc_header_destroy(header);
        return nullptr;
    }
    return header;
}

// Gives 0, -2 for a null message or name, and -4 when the record cannot be built or listed. A pos
// of -1 appends.
int insertHeader(sipc_message_record* message, const char* name, const char* value, int pos) {
    if (message == nullptr || name == nullptr) return -2;
    sipc_header_record* header = makeHeader(name, value);
    if (header == nullptr) return -4;
    message->property = SIPC_PROPERTY_CHANGED;
    // The list owns the record only once the insertion succeeds; after a refusal it is still ours
    // to destroy.
    if (sipc_list_insert_at(&message->extension_headers, header, pos) < 0) {
        sipc_header_destroy(header);
        return -4;
    }
    return 0;
}

}  // namespace

int sipc_message_add_header(sipc_message_record* message, const char* name, const char* value) {
    return insertHeader(message, name, value, -1);
}

int sipc_message_add_top_header(sipc_message_record* message, const char* name, const char* value) {
    return insertHeader(message, name, value, 0);
}

// Removes the first header whose name matches, ignoring case, and appends the new one at the end,
// so the position may change and later duplicates stay. Replacing X in A, X1, B, X2 gives A, B, X2
// and the new X. With no match it is a plain add.
int sipc_message_replace_header(sipc_message_record* message, const char* name, const char* value) {
    if (message == nullptr || name == nullptr) return -2;
    sipc_header_record* old = nullptr;
    int pos = sipc_message_find_header(message, name, 0, &old);
    if (pos >= 0) {
        // Deleting the position takes the entry out of the list but not the record, which is
        // destroyed separately through the pointer the search gave.
        sipc_list_delete_at(&message->extension_headers, pos);
        sipc_header_destroy(old);
    }
    return insertHeader(message, name, value, -1);
}

// The result counts from the head of the list, not from start, so a caller visits all matches by
// passing the last result plus one. With names A, X, B, X, a search for X from 0 gives 1, from 2
// gives 3 and from 4 gives -1.
int sipc_message_find_header(const sipc_message_record* message, const char* name, int start,
                             sipc_header_record** header_out) {
    *header_out = nullptr;
    if (message == nullptr || name == nullptr || start < 0) return -1;
    int pos = 0;
    for (const sipc_list_node* n = message->extension_headers.first; n != nullptr;
         n = n->next, ++pos) {
        auto* header = static_cast<sipc_header_record*>(n->element);
        if (pos >= start && sipc_str_icmp(header->name, name) == 0) {
            *header_out = header;
            return pos;
        }
    }
    return -1;
}

int sipc_message_header_at(const sipc_message_record* message, int position,
                           sipc_header_record** header_out) {
    return sipc_detail::listAt(&message->extension_headers, position, header_out);
}

int sipc_header_create(sipc_header_record** header_out) {
    auto* header = static_cast<sipc_header_record*>(sipc_mem_alloc(sizeof(sipc_header_record)));
    *header_out = header;
    if (header == nullptr) return -4;
    // Destroy releases both fields whatever has been filled, so they must be null before any copy
    // is tried.
    header->name = header->value = nullptr;
    return 0;
}

void sipc_header_destroy(sipc_header_record* header) {
    if (header == nullptr) return;
    sipc_mem_release(header->name);
    sipc_mem_release(header->value);
    sipc_mem_release(header);
}

namespace sipc_detail {

int appendHeader(TextBuilder& out, const sipc_header_record* header) {
    if (header == nullptr || header->name == nullptr) return -2;
    // The builder may already hold other headers, so this header's first letter sits at start, not
    // at 0.
    std::size_t start = out.length();
    out.append(header->name).append(": ").append(header->value);
    // The first letter of the name goes out in upper case.
    char* data = out.data();
    if (!out.failed() && data[start] >= 'a' && data[start] <= 'z')
        data[start] = static_cast<char>(data[start] - 'a' + 'A');
    return 0;
}

int appendTextValue(TextBuilder& out, const sipc_text_value* value) {
    if (value == nullptr) return -2;
    if (value->value == nullptr) return -4;
    out.append(value->value);
    return 0;
}

}  // namespace sipc_detail

int sipc_header_format(const sipc_header_record* header, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendHeader, header, text_out);
}

// Unlike makeHeader this copies the texts as they stand, without trimming. A name is required; a
// null value stays null in the copy.
int sipc_header_copy(const sipc_header_record* header, sipc_header_record** copy_out) {
    *copy_out = nullptr;
    if (header == nullptr || header->name == nullptr) return -2;
    sipc_header_record* copy = nullptr;
    if (sipc_header_create(&copy) != 0) return -4;
    copy->name = sipc_str_duplicate(header->name);
    if (header->value != nullptr) copy->value = sipc_str_duplicate(header->value);
    if (copy->name == nullptr || (header->value != nullptr && copy->value == nullptr)) {
        sipc_header_destroy(copy);
        return -4;
    }
    *copy_out = copy;
    return 0;
}

char* sipc_header_name_get(const sipc_header_record* header) {
    return header != nullptr ? header->name : nullptr;
}
// Stores the pointer itself and does not release the earlier text. Destroy later passes it to
// sipc_mem_release, so it must come from the matching allocator.
void sipc_header_name_set(sipc_header_record* header, char* text) {
    header->name = text;
}
char* sipc_header_value_get(const sipc_header_record* header) {
    return header != nullptr ? header->value : nullptr;
}
void sipc_header_value_set(sipc_header_record* header, char* text) {
    header->value = text;
}

int sipc_text_value_create(sipc_text_value** value_out) {
    auto* value = static_cast<sipc_text_value*>(sipc_mem_alloc(sizeof(sipc_text_value)));
    *value_out = value;
    if (value == nullptr) return -4;
    value->value = nullptr;
    return 0;
}

// The earlier text is not released, so this is for a record that holds none yet. Empty text gives
// -5.
int sipc_text_value_parse_text(sipc_text_value* value, const char* text) {
    if (text == nullptr) return -2;
    if (*text == '\0') return -5;
    value->value = sipc_str_duplicate(text);
    return value->value != nullptr ? 0 : -4;
}

int sipc_text_value_format(const sipc_text_value* value, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendTextValue, value, text_out);
}

int sipc_text_value_copy(const sipc_text_value* value, sipc_text_value** copy_out) {
    *copy_out = nullptr;
    if (value == nullptr) return -2;
    sipc_text_value* copy = nullptr;
    if (sipc_text_value_create(&copy) != 0) return -4;
    // A record without a text is copied as one without a text; only a failed duplicate is an
    // error.
    if (value->value != nullptr && (copy->value = sipc_str_duplicate(value->value)) == nullptr) {
        sipc_text_value_destroy(copy);
        return -4;
    }
    *copy_out = copy;
    return 0;
}

void sipc_text_value_destroy(sipc_text_value* value) {
    if (value == nullptr) return;
    sipc_mem_release(value->value);
    sipc_mem_release(value);
}
