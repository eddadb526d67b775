// Contact (with the wildcard "*" and the isfocus and expires variants) and Service-Route.
#include <cstdio>
#include <cstring>

#include "format_detail.h"
#include "header_ops.h"
#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/text.h"

namespace {

// Parses a Contact, appends the extra parameter (name, value may be null) and adds it.
int addContactWith(sipc_message_record* message, const char* text, const char* name,
                   const char* value) {
    if (message == nullptr) return -2;
    // Empty text counts as success with nothing added, so a 0 result does not prove that the list
    // grew.
    if (text == nullptr || *text == '\0') return 0;
    sipc_name_addr* contact = nullptr;
    if (sipc_contact_create(&contact) != 0) return -4;
    int status = sipc_contact_parse_text(contact, text);
    if (status == 0) {
        // The name and value are duplicated because the parameter list is handed the pointers
        // themselves, and the caller's value may be a local buffer, as in
        // sipc_message_add_contact_expires.
        char* n = sipc_str_duplicate(name);
        char* v = value != nullptr ? sipc_str_duplicate(value) : nullptr;
        // A null v is a failure only when a value was asked for; a parameter without a value, such
        // as isfocus, has a null v by design.
        if (n == nullptr || (value != nullptr && v == nullptr)) {
            sipc_mem_release(n);
            sipc_mem_release(v);
            status = -4;
        } else {
            status = sipc_param_list_append(&contact->params, n, v);
        }
    }
    if (status == 0) {
        message->property = SIPC_PROPERTY_CHANGED;
        if (sipc_list_insert_at(&message->contact_list, contact, -1) < 0) status = -4;
    }
    // The contact belongs to this function until the list insertion succeeds, so each earlier
    // failure ends in its release here.
    if (status != 0) sipc_contact_destroy(contact);
    return status;
}

}  // namespace

// A Contact is stored as a plain sipc_name_addr; only parsing and formatting differ, to handle the
// wildcard.
int sipc_contact_create(sipc_name_addr** out) {
    return sipc_name_addr_create(out);
}
void sipc_contact_destroy(sipc_name_addr* record) {
    sipc_name_addr_destroy(record);
}
int sipc_contact_copy(const sipc_name_addr* record, sipc_name_addr** copy_out) {
    return sipc_name_addr_copy(record, copy_out);
}

int sipc_contact_parse_text(sipc_name_addr* record, const char* text) {
    if (record == nullptr || text == nullptr) return -2;
    // The wildcard has no address to parse, so the text goes whole into display_name, where
    // appendContact looks for the leading '*'.
    if (text[0] == '*') {
        record->display_name = sipc_str_duplicate(text);
        return record->display_name != nullptr ? 0 : -4;
    }
    return sipc_name_addr_parse_text(record, text);
}

namespace sipc_detail {

int appendContact(TextBuilder& out, const sipc_name_addr* record) {
    if (record == nullptr) return -2;
    // Only the first character is tested and only '*' is written, so parameters attached to a
    // wildcard contact do not reach the output.
    if (record->display_name != nullptr && record->display_name[0] == '*') {
        out.append('*');
        return 0;
    }
    return appendNameAddr(out, record);
}

}  // namespace sipc_detail

int sipc_contact_format(const sipc_name_addr* record, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendContact, record, text_out);
}

int sipc_message_add_contact(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::listAdd(message, &message->contact_list, text, sipc_contact_create,
                                sipc_contact_parse_text, sipc_contact_destroy);
}

// The null value makes isfocus a bare parameter name.
int sipc_message_add_focus_contact(sipc_message_record* message, const char* text) {
    return addContactWith(message, text, "isfocus", nullptr);
}

int sipc_message_add_contact_expires(sipc_message_record* message, const char* text, int seconds) {
    // The longest 32-bit value, "-2147483648", takes 11 characters plus the terminator, which fits
    // in 16 bytes.
    char value[16];
    std::snprintf(value, sizeof value, "%i", seconds);
    return addContactWith(message, text, "expires", value);
}

// A null message also clears *contact_out, so the caller does not read a stale pointer.
int sipc_message_contact_at(const sipc_message_record* message, int position,
                            sipc_name_addr** contact_out) {
    if (message == nullptr) {
        *contact_out = nullptr;
        return -2;
    }
    return sipc_detail::listAt(&message->contact_list, position, contact_out);
}

// Adds one entry without clearing the list, so repeated calls accumulate routes. Null or empty
// text adds nothing and returns 0.
int sipc_message_set_service_route(sipc_message_record* message, const char* text) {
    if (text != nullptr) std::printf("sipc_message_set_service_route =%s\n", text);
    if (message == nullptr) return -2;
    if (text == nullptr || *text == '\0') return 0;
    sipc_text_value* value = nullptr;
    int status = sipc_text_value_create(&value);
    if (status == 0) status = sipc_text_value_parse_text(value, text);
    if (status == 0)
        status = sipc_list_insert_at(&message->service_route_list, value, -1) < 0 ? -4 : 0;
    // Create, parse and insert share this exit: the value is not in the list yet, so it is
    // released here, and the message is not marked as changed.
    if (status != 0) {
        std::printf("sipc_message_set_service_route i=%d\n", status);
        sipc_text_value_destroy(value);
        return status;
    }
    message->property = SIPC_PROPERTY_CHANGED;
    return 0;
}

int sipc_service_route_clone(const sipc_text_value* value, sipc_text_value** copy_out) {
    std::printf("sipc_service_route_clone\n");
    int status = sipc_text_value_copy(value, copy_out);
    // The copy is read only after status shows success, since *copy_out need not point to a record
    // otherwise.
    if (status == 0 && (*copy_out)->value != nullptr)
        std::printf("sipc_service_route_clone au->value=%s\n", (*copy_out)->value);
    return status;
}

void sipc_service_routes_free(sipc_text_value* value) {
    std::printf("sipc_service_routes_free\n");
    sipc_text_value_destroy(value);
}

int sipc_service_route_format(const sipc_text_value* value, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendTextValue, value, text_out);
}
