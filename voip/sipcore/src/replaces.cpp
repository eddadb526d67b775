// Replaces header: the Call-ID of the dialog to replace with its tag parameters.
#include "sipcore/replaces.h"
#include "record_helpers.h"

#include <cstring>

#include "name_addr_detail.h"
#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "text_builder.h"

namespace {

// Builds, reads, copies and writes the Replaces header, a record that owns a Call-ID and a list of
// parameters. Text is split at its first semicolon: the tail fills the parameter list and the
// front becomes the Call-ID. The to-tag and from-tag have no fields of their own; they are
// ordinary entries in that list, added and looked up by name. A message holds at most one such
// record, attached only after its text was read in full.
int addTag(sipc_replaces_record* replaces, const char* name, const char* value) {
    if (replaces == nullptr || value == nullptr) return -1;
    char* n = sipc_str_duplicate(name);
    char* v = sipc_str_duplicate(value);
    if (n == nullptr || v == nullptr) {
        sipc_mem_release(n);
        sipc_mem_release(v);
        return -1;
    }
    return sipc_param_list_append(replaces->params, n, v) == 0 ? 0 : -1;
}

// The text returned belongs to the parameter in the list, so it lives no longer than that
// parameter. A missing record and a missing tag both give null.
const char* tagValue(const sipc_replaces_record* replaces, const char* name) {
    if (replaces == nullptr) return nullptr;
    sipc_param_record* param = nullptr;
    if (sipc_param_list_find(replaces->params, name, &param) != 0) return nullptr;
    return param->value;
}

}  // namespace

// Makes a record with an empty parameter list and no Call-ID yet; the parser, the copy or the
// setter supplies the Call-ID.
int sipc_replaces_create(sipc_replaces_record** out) {
    *out = nullptr;
    auto* replaces =
        static_cast<sipc_replaces_record*>(sipc_mem_alloc(sizeof(sipc_replaces_record)));
    if (replaces == nullptr) return -1;
    replaces->params = static_cast<sipc_list_head*>(sipc_mem_alloc(sizeof(sipc_list_head)));
    if (replaces->params == nullptr) {
        sipc_mem_release(replaces);
        return -1;
    }
    sipc_list_reset(replaces->params);
    // The memory comes raw from the hook, and sipc_replaces_destroy reads this field even if
    // parsing stopped before a Call-ID was made.
    replaces->call_id = nullptr;
    *out = replaces;
    return 0;
}

// Releases the Call-ID and the parameters along with the record, so pointers lent by the getters
// end here too.
void sipc_replaces_destroy(sipc_replaces_record* replaces) {
    if (replaces == nullptr) return;
    sipc_call_id_destroy(replaces->call_id);
    if (replaces->params != nullptr) {
        sipc_param_list_clear(replaces->params);
        sipc_mem_release(replaces->params);
    }
    sipc_mem_release(replaces);
}

// Expects a freshly created record. On failure the record may be partly filled, and the caller
// destroys it, as sipc_message_add_replaces does.
int sipc_replaces_parse_text(sipc_replaces_record* replaces, const char* text) {
    if (replaces == nullptr || text == nullptr) return -2;
    char* copy = sipc_str_duplicate(text);
    if (copy == nullptr) return -4;
    // For "a1@host;to-tag=7;from-tag=3" this finds the first semicolon. The parameter parser gets
    // ";to-tag=7;from-tag=3", and after the cut the copy reads "a1@host". The cut must follow the
    // parameter parse, which would otherwise see an empty tail.
    char* semi = std::strchr(copy, ';');
    int status = 0;
    if (semi != nullptr) {
        // A fault in the parameter tail refuses the value: the header table does not
        // pass over failures of Replaces, so a half-read value is not kept.
        status = sipc_generic_param_parse(replaces->params, semi);
        *semi = '\0';
    }
    if (status == 0) status = sipc_call_id_create(&replaces->call_id);
    if (status == 0) status = sipc_call_id_parse_text(replaces->call_id, copy);
    sipc_mem_release(copy);
    return status;
}

int sipc_replaces_format(const sipc_replaces_record* replaces, char** text_out) {
    *text_out = nullptr;
    // A record without a Call-ID has no valid text form, so it is refused.
    if (replaces == nullptr || replaces->call_id == nullptr) return -1;
    char* callId = nullptr;
    int status = sipc_call_id_format(replaces->call_id, &callId);
    if (status != 0) return status;
    sipc_detail::TextBuilder out(std::strlen(callId) + 64);
    out.append(callId);
    sipc_mem_release(callId);
    sipc_detail::appendParams(out, *replaces->params);
    return out.finish(text_out);
}

int sipc_replaces_copy(const sipc_replaces_record* replaces, sipc_replaces_record** copy_out) {
    *copy_out = nullptr;
    if (replaces == nullptr || replaces->call_id == nullptr) return -1;
    sipc_replaces_record* copy = nullptr;
    if (sipc_replaces_create(&copy) != 0) return -1;
    // The parameters are copied only once the Call-ID copy succeeded. Either failure destroys the
    // half-made copy, and the caller is left with null in *copy_out.
    if (sipc_call_id_copy(replaces->call_id, &copy->call_id) != 0 ||
        sipc_detail::copyParams(*replaces->params, copy->params) != 0) {
        sipc_replaces_destroy(copy);
        return -1;
    }
    *copy_out = copy;
    return 0;
}

int sipc_message_add_replaces(sipc_message_record* message, const char* text) {
    if (message == nullptr) return -1;
    // An empty value counts as success but adds no header, so message->replaces stays as it was.
    if (text == nullptr || *text == '\0') return 0;
    // A second Replaces value is refused and the first one kept.
    if (message->replaces != nullptr) return -1;
    sipc_replaces_record* replaces = nullptr;
    if (sipc_replaces_create(&replaces) != 0) return -1;
    if (sipc_replaces_parse_text(replaces, text) != 0) {
        sipc_replaces_destroy(replaces);
        return -1;
    }
    // From here the message holds the record. Earlier failures leave both the message and its
    // property mark untouched.
    message->replaces = replaces;
    message->property = SIPC_PROPERTY_CHANGED;
    return 0;
}

sipc_replaces_record* sipc_message_replaces_header(const sipc_message_record* message) {
    return message->replaces;
}

// Lends the record's own Call-ID; it must not be destroyed separately while the record still holds
// it.
sipc_call_id_record* sipc_replaces_call_id_get(const sipc_replaces_record* replaces) {
    return replaces != nullptr ? replaces->call_id : nullptr;
}
void sipc_replaces_call_id_set(sipc_replaces_record* replaces, sipc_call_id_record* call_id) {
    replaces->call_id = call_id;
}
int sipc_replaces_to_tag_add(sipc_replaces_record* replaces, const char* value) {
    return addTag(replaces, "to-tag", value);
}
int sipc_replaces_from_tag_add(sipc_replaces_record* replaces, const char* value) {
    return addTag(replaces, "from-tag", value);
}
const char* sipc_replaces_to_tag_get(const sipc_replaces_record* replaces) {
    return tagValue(replaces, "to-tag");
}
const char* sipc_replaces_from_tag_get(const sipc_replaces_record* replaces) {
    return tagValue(replaces, "from-tag");
}
