// Shared steps of the automatic resends.
#include "sua_resend.h"

#include <cstdio>
#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/auth.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/via.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_services.h"

namespace {

// Makes a request ready to be sent again, working on a copy so that the original keeps its number
// and credentials. The order is copy, prepare, add credentials: preparing empties both
// authorization lists, so credentials added earlier would be lost. The remaining functions replace
// a header value, carry proxy credentials from one request to another and parse the numbers.
constexpr const char* kTraceSource = "sua_resend";
// Nine digits reach 999999999 at most, so the value and the value plus one both fit a 32-bit int.
constexpr int kLongestNumber = 9;

void releaseAuthorization(void* record) {
    sipc_authorization_destroy(static_cast<sipc_authorization_record*>(record));
}

}  // namespace

int sua_resend_copy(const sipc_message_record* request, sipc_message_record** copy) {
    *copy = nullptr;
    const int copied = sipc_message_copy(request, copy);
    if (copied != 0) {
        *copy = nullptr;
        SIPC_TRACE(2, "sua: could not clone msg for authentication\n");
    }
    return copied;
}

int sua_resend_prepare(sipc_message_record* copy) {
    sipc_via_record* via = nullptr;
    // -1 here covers a missing CSeq as well as text that is no positive number; the check below
    // sorts out the missing one.
    const int number = copy->cseq != nullptr ? sua_positive_number(copy->cseq->number) : -1;
    if (sipc_message_via_at(copy, 0, &via) < 0 || via == nullptr || copy->cseq == nullptr ||
        copy->cseq->number == nullptr) {
        SIPC_TRACE(2, "sua: missing via or cseq header\n");
        return -5;
    }
    char text[16];
    // "41" becomes "42"; "0" is read as -1, counts as 0 and becomes "1".
    std::snprintf(text, sizeof text, "%d", (number < 0 ? 0 : number) + 1);
    // Duplicated before the old number is released, so a failed allocation leaves the CSeq as it
    // was.
    char* value = sipc_str_duplicate(text);
    if (value == nullptr) return -4;
    sipc_mem_release(copy->cseq->number);
    sipc_cseq_number_set(copy->cseq, value);
    sipc_list_clear_with(&copy->authorization_list, releaseAuthorization);
    sipc_list_clear_with(&copy->proxy_authorization_list, releaseAuthorization);
    // The branch identifies the transaction, so reusing the old one would make the resend look
    // like a retransmission. A failure here is returned with the number already raised and the
    // credentials gone.
    const int renewed = sua_new_via_branch(copy);
    sipc_message_mark_dirty(copy);
    return renewed;
}

int sua_resend_add_credentials(sipc_message_record* copy, const sipc_message_record* answer) {
    const bool challenge = answer != nullptr && (answer->status == 401 || answer->status == 407);
    return sua_add_authorization(copy, challenge ? answer : nullptr);
}

int sua_set_header_value(sipc_message_record* message, const char* name, const char* value) {
    sipc_header_record* header = nullptr;
    if (sipc_message_find_header(message, name, 0, &header) < 0 || header == nullptr) return -6;
    // The new value is secured first; on failure the header keeps its old one.
    char* copy = sipc_str_duplicate(value);
    if (copy == nullptr) return -4;
    sipc_mem_release(header->value);
    sipc_header_value_set(header, copy);
    sipc_message_mark_dirty(message);
    return 0;
}

void sua_copy_proxy_authorizations(const sipc_message_record* from, sipc_message_record* to) {
    for (int pos = 0; sipc_list_past_end(&from->proxy_authorization_list, pos) == 0; ++pos) {
        sipc_authorization_record* copy = nullptr;
        auto* credentials = static_cast<sipc_authorization_record*>(
            sipc_list_element_at(&from->proxy_authorization_list, pos));
        // Position -1 appends, which keeps the order of the source. A copy that could not be
        // inserted belongs to no list and is destroyed here, while those appended before it stay.
        if (sipc_authorization_copy(credentials, &copy) != 0 ||
            sipc_list_insert_at(&to->proxy_authorization_list, copy, -1) < 0) {
            sipc_authorization_destroy(copy);
            SIPC_TRACE(2, "Error in credential from INVITE\n");
            break;
        }
    }
    sipc_message_mark_dirty(to);
}

// Blanks are skipped only around the digits: " 42 " gives 42, but "4 2", "+42" and "0" give -1.
int sua_positive_number(const char* text) {
    if (text == nullptr) return -1;
    while (*text == ' ' || *text == '\t') ++text;
    int value = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Checked before multiplying, so value cannot overflow. Leading zeros count as digits too:
        // "0000000001" has ten and gives -1.
        if (++digits > kLongestNumber) return -1;
        value = value * 10 + (*text - '0');
    }
    while (*text == ' ' || *text == '\t') ++text;
    if (digits == 0 || *text != '\0' || value == 0) return -1;
    return value;
}
