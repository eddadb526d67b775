// Call-ID and CSeq: the dialog and transaction keys.
#include <cstring>
#include <string_view>

#include "format_detail.h"
#include "header_ops.h"
#include "record_helpers.h"
#include "sipcore/alloc.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "text_builder.h"

// Turns Call-ID and CSeq text into small records of owned strings and back, and compares such
// records to tell whether two messages belong together. Text enters through the message add
// functions, which hand create, parse and destroy to a shared helper; it leaves through the format
// functions, which hand an append function to formatWith. A record must come from create before it
// is parsed, because create nulls the fields that destroy later releases. In the parse, copy and
// compare functions -2 means a missing record, text or field, -5 malformed text and -4 a failed
// allocation or store.
int sipc_call_id_create(sipc_call_id_record** out) {
    auto* record = static_cast<sipc_call_id_record*>(sipc_mem_alloc(sizeof(sipc_call_id_record)));
    *out = record;
    if (record == nullptr) return -4;
    record->local_part = record->host = nullptr;
    return 0;
}

void sipc_call_id_destroy(sipc_call_id_record* record) {
    if (record == nullptr) return;
    sipc_mem_release(record->local_part);
    sipc_mem_release(record->host);
    sipc_mem_release(record);
}

// Splits at the first '@', so "a84b@host" gives local part "a84b" and host "host", while "a@b@c"
// gives "a" and "b@c".
int sipc_call_id_parse_text(sipc_call_id_record* record, const char* text) {
    if (record == nullptr || text == nullptr) return -2;
    std::string_view all(text);
    std::size_t at = all.find('@');
    // Without an '@', at is npos and substr(0, npos) takes the whole text as the local part.
    std::string_view local = sipc_detail::trimmed(all.substr(0, at));
    if (local.empty()) return -5;
    if (sipc_detail::storeText(&record->local_part, local) != 0) return -4;
    // The host is left untouched when there is no '@'; a null host is what tells the format and
    // compare functions to treat the Call-ID as having none.
    if (at != std::string_view::npos &&
        sipc_detail::storeText(&record->host, sipc_detail::trimmed(all.substr(at + 1))) != 0)
        return -4;
    return 0;
}

namespace sipc_detail {

int appendCallId(TextBuilder& out, const sipc_call_id_record* record) {
    if (record == nullptr || record->local_part == nullptr) return -2;
    out.append(record->local_part);
    if (record->host != nullptr) out.append('@').append(record->host);
    return 0;
}

// Both fields are required, so a half-filled record gives -2 before anything is appended.
int appendCseq(TextBuilder& out, const sipc_cseq_record* record) {
    if (record == nullptr || record->number == nullptr || record->method == nullptr) return -2;
    out.append(record->number).append(' ').append(record->method);
    return 0;
}

}  // namespace sipc_detail

int sipc_call_id_format(const sipc_call_id_record* record, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendCallId, record, text_out);
}

int sipc_call_id_copy(const sipc_call_id_record* record, sipc_call_id_record** copy_out) {
    *copy_out = nullptr;
    // The local part is mandatory here, but the host may be null.
    if (record == nullptr || record->local_part == nullptr) return -2;
    sipc_call_id_record* copy = nullptr;
    if (sipc_call_id_create(&copy) != 0) return -4;
    if (sipc_detail::copyText(record->local_part, &copy->local_part) != 0 ||
        sipc_detail::copyText(record->host, &copy->host) != 0) {
        // The half-built copy is released whole, and *copy_out keeps the null set at the start.
        sipc_call_id_destroy(copy);
        return -4;
    }
    *copy_out = copy;
    return 0;
}

// Gives 0 for equal and -1 for different, not a sort order; the comparison is case-sensitive in
// both parts.
int sipc_call_id_compare(const sipc_call_id_record* a, const sipc_call_id_record* b) {
    if (a == nullptr || b == nullptr || a->local_part == nullptr || b->local_part == nullptr)
        return -2;
    if (std::strcmp(a->local_part, b->local_part) != 0) return -1;
    if (a->host == nullptr && b->host == nullptr) return 0;
    // A Call-ID with a host never equals one without, even when the local parts agree.
    if (a->host == nullptr || b->host == nullptr) return -1;
    return std::strcmp(a->host, b->host) == 0 ? 0 : -1;
}

int sipc_message_add_call_id(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::singleAdd(message, &message->call_id, text, -5, sipc_call_id_create,
                                  sipc_call_id_parse_text, sipc_call_id_destroy);
}

sipc_call_id_record* sipc_message_call_id_header(const sipc_message_record* message) {
    return message->call_id;
}

// Hands out the record's own string, not a copy, so it is valid only while the record keeps it.
char* sipc_call_id_local_part_get(const sipc_call_id_record* record) {
    return record != nullptr ? record->local_part : nullptr;
}
char* sipc_call_id_host_get(const sipc_call_id_record* record) {
    return record != nullptr ? record->host : nullptr;
}
// Stores the pointer itself. The record's destroy will pass it to sipc_mem_release, so the text
// must come from the matching allocator; the previous string is not released here.
void sipc_call_id_local_part_set(sipc_call_id_record* record, char* text) {
    record->local_part = text;
}
void sipc_call_id_host_set(sipc_call_id_record* record, char* text) {
    record->host = text;
}

int sipc_cseq_create(sipc_cseq_record** out) {
    auto* record = static_cast<sipc_cseq_record*>(sipc_mem_alloc(sizeof(sipc_cseq_record)));
    *out = record;
    if (record == nullptr) return -4;
    record->method = record->number = nullptr;
    return 0;
}

void sipc_cseq_destroy(sipc_cseq_record* record) {
    if (record == nullptr) return;
    sipc_mem_release(record->method);
    sipc_mem_release(record->number);
    sipc_mem_release(record);
}

// Cuts at the first blank: "1 INVITE" has it at index 1, giving number "1" and method "INVITE".
int sipc_cseq_parse_text(sipc_cseq_record* record, const char* text) {
    if (record == nullptr || text == nullptr) return -2;
    std::string_view all(text);
    std::size_t blank = all.find(' ');
    // A blank at index 0 would leave the number empty, so text with a leading blank is refused
    // rather than trimmed.
    if (blank == std::string_view::npos || blank == 0) return -5;
    if (sipc_detail::storeText(&record->number, sipc_detail::trimmed(all.substr(0, blank))) != 0)
        return -4;
    if (sipc_detail::storeText(&record->method, sipc_detail::trimmed(all.substr(blank + 1))) != 0)
        return -4;
    return 0;
}

int sipc_cseq_format(const sipc_cseq_record* record, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendCseq, record, text_out);
}

int sipc_cseq_copy(const sipc_cseq_record* record, sipc_cseq_record** copy_out) {
    *copy_out = nullptr;
    if (record == nullptr || record->number == nullptr || record->method == nullptr) return -2;
    sipc_cseq_record* copy = nullptr;
    if (sipc_cseq_create(&copy) != 0) return -4;
    if (sipc_detail::copyText(record->number, &copy->number) != 0 ||
        sipc_detail::copyText(record->method, &copy->method) != 0) {
        sipc_cseq_destroy(copy);
        return -4;
    }
    *copy_out = copy;
    return 0;
}

// Numbers are compared as text, so "1" and "01" do not match.
int sipc_cseq_match(const sipc_cseq_record* a, const sipc_cseq_record* b) {
    if (a == nullptr || b == nullptr || a->number == nullptr || b->number == nullptr ||
        a->method == nullptr || b->method == nullptr)
        return -2;
    if (std::strcmp(a->number, b->number) != 0) return -1;
    auto inviteOrAck = [](const char* m) {
        return std::strcmp(m, "INVITE") == 0 || std::strcmp(m, "ACK") == 0;
    };
    // INVITE and ACK count as one method, because the ACK to an INVITE repeats its number under
    // its own method name: "1 INVITE" and "1 ACK" match, "1 INVITE" and "1 BYE" do not.
    if (inviteOrAck(b->method)) return inviteOrAck(a->method) ? 0 : -1;
    return std::strcmp(a->method, b->method) == 0 ? 0 : -1;
}

int sipc_message_add_cseq(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -2;
    return sipc_detail::singleAdd(message, &message->cseq, text, -2, sipc_cseq_create,
                                  sipc_cseq_parse_text, sipc_cseq_destroy);
}

sipc_cseq_record* sipc_message_cseq_header(const sipc_message_record* message) {
    return message->cseq;
}

// Unlike the Call-ID getters, the CSeq getters read the record without a null test, so the caller
// must hold a valid one.
char* sipc_cseq_number_get(const sipc_cseq_record* record) {
    return record->number;
}
char* sipc_cseq_method_get(const sipc_cseq_record* record) {
    return record->method;
}
// Ownership passes to the record as with the Call-ID setters.
void sipc_cseq_number_set(sipc_cseq_record* record, char* text) {
    record->number = text;
}
void sipc_cseq_method_set(sipc_cseq_record* record, char* text) {
    record->method = text;
}
