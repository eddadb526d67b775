// SIP message record: create, destroy, copy and the start-line and sending accessors.
#include "sipcore/message.h"
#include "record_helpers.h"

#include <cstring>

#include "header_ops.h"
#include "sipcore/alloc.h"
#include "sipcore/auth.h"
#include "sipcore/body.h"
#include "sipcore/generic_header.h"
#include "sipcore/name_addr.h"
#include "sipcore/replaces.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/via.h"

namespace {

using sipc_detail::copyAs;
using sipc_detail::destroyAs;

// One list field of the message with its family's copy and destroy.
struct ListField {
    // A pointer to member, so one table entry works for every message.
    sipc_list_head sipc_message_record::*list;
    sipc_list_copy_fn copy;
    sipc_list_release_fn destroy;
};

// Builds a table entry from the typed copy and destroy functions of one header family. copyAs and
// destroyAs wrap them in the untyped signatures the list functions call, so the element type R
// must be the one actually stored in that list.
template <typename R, int (*Copy)(const R*, R**), void (*Destroy)(R*)>
constexpr ListField field(sipc_list_head sipc_message_record::*list) {
    return {list, copyAs<R, Copy>, destroyAs<R, Destroy>};
}

using M = sipc_message_record;
using ContentType = sipc_content_type_record;
using AcceptEncoding = sipc_accept_encoding_record;
using CallInfo = sipc_call_info_record;
using Challenge = sipc_www_authenticate_record;
using Credentials = sipc_authorization_record;
using Confirmation = sipc_authentication_info_record;

// Copying, destroying and trimming a message all walk this table. A list field added to the record
// must be entered here too, or its elements would be left out of copies and never freed. Some
// lists share a record type, as Accept-Language does with Accept-Encoding, but contacts have a
// copy and destroy of their own.
constexpr ListField kListFields[] = {
    field<ContentType, sipc_content_type_copy, sipc_content_type_destroy>(&M::accept_list),
    field<AcceptEncoding, sipc_accept_encoding_copy, sipc_accept_encoding_destroy>(
        &M::accept_encoding_list),
    field<AcceptEncoding, sipc_accept_encoding_copy, sipc_accept_encoding_destroy>(
        &M::accept_language_list),
    field<CallInfo, sipc_call_info_copy, sipc_call_info_destroy>(&M::alert_info_list),
    field<sipc_text_value, sipc_text_value_copy, sipc_text_value_destroy>(&M::allow_list),
    field<Confirmation, sipc_authentication_info_copy, sipc_authentication_info_destroy>(
        &M::authentication_info_list),
    field<Credentials, sipc_authorization_copy, sipc_authorization_destroy>(&M::authorization_list),
    field<CallInfo, sipc_call_info_copy, sipc_call_info_destroy>(&M::call_info_list),
    field<sipc_name_addr, sipc_contact_copy, sipc_contact_destroy>(&M::contact_list),
    field<sipc_text_value, sipc_text_value_copy, sipc_text_value_destroy>(
        &M::content_encoding_list),
    field<CallInfo, sipc_call_info_copy, sipc_call_info_destroy>(&M::error_info_list),
    field<Challenge, sipc_www_authenticate_copy, sipc_www_authenticate_destroy>(
        &M::proxy_authenticate_list),
    field<Confirmation, sipc_authentication_info_copy, sipc_authentication_info_destroy>(
        &M::proxy_authentication_info_list),
    field<Credentials, sipc_authorization_copy, sipc_authorization_destroy>(
        &M::proxy_authorization_list),
    field<sipc_name_addr, sipc_name_addr_copy, sipc_name_addr_destroy>(&M::record_route_list),
    field<sipc_name_addr, sipc_name_addr_copy, sipc_name_addr_destroy>(&M::route_list),
    field<sipc_text_value, sipc_text_value_copy, sipc_text_value_destroy>(&M::service_route_list),
    field<sipc_via_record, sipc_via_copy, sipc_via_destroy>(&M::via_list),
    field<Challenge, sipc_www_authenticate_copy, sipc_www_authenticate_destroy>(
        &M::www_authenticate_list),
    field<sipc_header_record, sipc_header_copy, sipc_header_destroy>(&M::extension_headers),
    field<sipc_body_record, sipc_body_copy, sipc_body_destroy>(&M::bodies),
};

// Copies one optional single header; 0 when absent or copied.
template <typename R>
int copySingle(const R* source, R** target, int (*copy)(const R*, R**)) {
    // An absent header is no error; the target stays null, as sipc_message_create left it.
    if (source == nullptr) return 0;
    return copy(source, target);
}

// The target must be freshly created, since its fields are overwritten without freeing. The first
// failure ends the work and leaves a partial record, which sipc_message_copy then destroys.
int copyParts(const sipc_message_record* m, sipc_message_record* c) {
    int status = 0;
    if ((status = sipc_detail::copyText(m->method, &c->method)) != 0) return status;
    if ((status = sipc_detail::copyText(m->version, &c->version)) != 0) return status;
    if ((status = sipc_detail::copyText(m->reason, &c->reason)) != 0) return status;
    c->status = m->status;
    if ((status = sipc_url_copy(&m->req_uri, &c->req_uri)) != 0) return status;
    // Each list copies its elements in order. If one fails, the lists finished before it remain in
    // the target and are freed with it.
    for (const auto& f : kListFields)
        if ((status = sipc_list_copy_with(&(m->*f.list), &(c->*f.list), f.copy, f.destroy)) != 0)
            return status;
    if ((status = copySingle(m->call_id, &c->call_id, sipc_call_id_copy)) != 0) return status;
    if ((status = copySingle(m->content_length, &c->content_length, sipc_text_value_copy)) != 0)
        return status;
    if ((status = copySingle(m->content_type, &c->content_type, sipc_content_type_copy)) != 0)
        return status;
    if ((status = copySingle(m->cseq, &c->cseq, sipc_cseq_copy)) != 0) return status;
    if ((status = copySingle(m->from, &c->from, sipc_name_addr_copy)) != 0) return status;
    if ((status = copySingle(m->mime_version, &c->mime_version, sipc_text_value_copy)) != 0)
        return status;
    if ((status = copySingle(m->to, &c->to, sipc_to_copy)) != 0) return status;
    // Negative results of this copy are all reported as -4; a positive one is passed on as it is.
    if ((status = copySingle(m->replaces, &c->replaces, sipc_replaces_copy)) != 0)
        return status < 0 ? -4 : status;
    // The text is copied together with its length, and the property follows below, so a cached
    // message gives a copy that is cached as well and owns its own text.
    if (m->cached_text != nullptr) {
        c->cached_text =
            sipc_str_duplicate_n(m->cached_text, static_cast<std::size_t>(m->cached_length));
        if (c->cached_text == nullptr) return -4;
        c->cached_length = m->cached_length;
    }
    c->property = m->property;
    std::memcpy(c->auth_username, m->auth_username, sizeof c->auth_username);
    c->out_socket = m->out_socket;
    return 0;
}

}  // namespace

// The caller owns the record and frees it with sipc_message_destroy. When memory is short the
// output is null and the result -4.
int sipc_message_create(sipc_message_record** message_out) {
    auto* m = static_cast<sipc_message_record*>(sipc_mem_alloc(sizeof(sipc_message_record)));
    *message_out = m;
    if (m == nullptr) return -4;
    // All zero bytes: empty texts and lists, no single headers, no cached text.
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    m->property = SIPC_PROPERTY_NEW;
    return 0;
}

// Frees the record and everything it points to, so pointers obtained from its getters end here. It
// also takes partly filled records, because sipc_message_create zeroes all fields first.
void sipc_message_destroy(sipc_message_record* m) {
    if (m == nullptr) return;
    sipc_mem_release(m->version);
    sipc_mem_release(m->method);
    sipc_mem_release(m->reason);
    sipc_url_clear(&m->req_uri);
    // Each list is cleared with its own family's destroy function, which frees elements and nodes
    // together.
    for (const auto& f : kListFields)
        if ((m->*f.list).first != nullptr) sipc_list_clear_with(&(m->*f.list), f.destroy);
    // The single headers are passed on without a null test, so these destroy functions have to
    // accept null for absent headers.
    sipc_call_id_destroy(m->call_id);
    sipc_text_value_destroy(m->content_length);
    sipc_content_type_destroy(m->content_type);
    sipc_cseq_destroy(m->cseq);
    sipc_name_addr_destroy(m->from);
    sipc_text_value_destroy(m->mime_version);
    sipc_name_addr_destroy(m->to);
    sipc_replaces_destroy(m->replaces);
    sipc_mem_release(m->cached_text);
    sipc_mem_release(m);
}

// Shrinks a message to what identifies its transaction: the Via list, Call-ID, CSeq, From and To
// stay, along with the start line. Pointers into any other header, body or the cached text are
// invalid afterwards.
void sipc_message_keep_key_headers(sipc_message_record* m) {
    if (m == nullptr) return;
    for (const auto& f : kListFields)
        if (f.list != &M::via_list && (m->*f.list).first != nullptr)
            sipc_list_clear_with(&(m->*f.list), f.destroy);
    sipc_text_value_destroy(m->content_length);
    sipc_content_type_destroy(m->content_type);
    sipc_text_value_destroy(m->mime_version);
    sipc_replaces_destroy(m->replaces);
    sipc_mem_release(m->cached_text);
    // The record lives on, so the freed pointers are cleared; otherwise sipc_message_destroy would
    // free them a second time.
    m->content_length = nullptr;
    m->content_type = nullptr;
    m->mime_version = nullptr;
    m->replaces = nullptr;
    m->cached_text = nullptr;
    m->cached_length = 0;
    // The cached text is gone and the headers are fewer, so the message can no longer count as
    // cached.
    m->property = SIPC_PROPERTY_CHANGED;
}

// Gives an independent deep copy owned by the caller. On any failure the output stays null, so
// there is nothing for the caller to free.
int sipc_message_copy(const sipc_message_record* message, sipc_message_record** copy_out) {
    *copy_out = nullptr;
    if (message == nullptr) return -2;
    sipc_message_record* copy = nullptr;
    if (sipc_message_create(&copy) != 0) return -4;
    // Port 0 means that no outbound target was set; the address is then left empty in the copy.
    if (message->outbound_port != 0) {
        copy->outbound_port = message->outbound_port;
        std::memcpy(copy->outbound_address, message->outbound_address,
                    sizeof copy->outbound_address);
    }
    copy->line = message->line;
    int status = copyParts(message, copy);
    if (status != 0) {
        // The destroy also frees the parts that were copied before the failure.
        sipc_message_destroy(copy);
        return status;
    }
    *copy_out = copy;
    return 0;
}

// This setter and the two below keep the pointer itself, not a copy. The message frees it with
// sipc_mem_release when destroyed, so the text must be heap memory from the matching allocator and
// must not be freed by the caller.
void sipc_message_version_set(sipc_message_record* message, char* text) {
    message->version = text;
}
void sipc_message_method_set(sipc_message_record* message, char* text) {
    message->method = text;
}
void sipc_message_reason_set(sipc_message_record* message, char* text) {
    message->reason = text;
}
void sipc_message_status_set(sipc_message_record* message, int code) {
    message->status = code;
}
// The text getters return the message's own pointer, which may be null. Callers must not free it,
// and the message itself must not be null.
char* sipc_message_version_get(const sipc_message_record* message) {
    return message->version;
}
char* sipc_message_method_get(const sipc_message_record* message) {
    return message->method;
}
char* sipc_message_reason_get(const sipc_message_record* message) {
    return message->reason;
}
int sipc_message_status_get(const sipc_message_record* message) {
    return message->status;
}
// Points into the message, so it is valid only while the message lives. A change made through it
// does not touch the property; sipc_message_mark_dirty does that.
sipc_url* sipc_message_uri_get(sipc_message_record* message) {
    return &message->req_uri;
}
// A plain structure assignment: texts inside the URL are shared, not duplicated. The message
// clears them when it is destroyed, so the caller must not free them as well.
void sipc_message_uri_set(sipc_message_record* message, const sipc_url* url) {
    message->req_uri = *url;
}

int sipc_message_property_get(const sipc_message_record* message) {
    return message != nullptr ? message->property : -2;
}

// The cached text stays allocated but no longer counts as current; keepSentText, for one, passes
// over a message in this state.
int sipc_message_mark_dirty(sipc_message_record* message) {
    if (message == nullptr) return -2;
    message->property = SIPC_PROPERTY_CHANGED;
    return 0;
}

int sipc_message_outbound_set(sipc_message_record* message, const char* address, int port) {
    if (message == nullptr || address == nullptr) return -2;
    // Port 0 is accepted but changes nothing, so it does not erase a target set earlier.
    if (port == 0) return 0;
    // The search stops at the size of the field. A result equal to that size means the terminator
    // would not fit, and the address is refused with -5 rather than cut short.
    std::size_t n = strnlen(address, sizeof message->outbound_address);
    if (n >= sizeof message->outbound_address) return -5;
    // The extra byte copies the terminating NUL. The port is set last, since a nonzero port is
    // what marks the address as present for sipc_message_copy.
    std::memcpy(message->outbound_address, address, n + 1);
    message->outbound_port = port;
    return 0;
}

// Same length rule as for the outbound address: a name that fills the whole field gives -5 and
// leaves the old name in place. An empty name is accepted and clears the field.
int sipc_message_auth_username_set(sipc_message_record* message, const char* name) {
    if (message == nullptr || name == nullptr) return -2;
    std::size_t n = strnlen(name, sizeof message->auth_username);
    if (n >= sizeof message->auth_username) return -5;
    std::memcpy(message->auth_username, name, n + 1);
    return 0;
}

int sipc_message_list_item_at(const sipc_list_head* list, int position, void** element_out) {
    return sipc_detail::listAt(list, position, element_out);
}
