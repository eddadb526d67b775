// The name/value parameter record of URIs and header values, and its list operations.
#include <cstring>

#include "record_helpers.h"
#include "sipcore/alloc.h"
#include "sipcore/text.h"
#include "sipcore/url.h"

// Keeps name/value parameters as separately allocated records in a list and finds them by name. A
// new record starts with both strings null; copying and appending then fill it, and destroying it
// releases the strings with it. Strings passed in are taken over, not copied, so they must come
// from the library's allocator. The search helper at the end works on plain text and touches no
// record.
int sipc_param_create(sipc_param_record** param_out) {
    auto* param = static_cast<sipc_param_record*>(sipc_mem_alloc(sizeof(sipc_param_record)));
    *param_out = param;
    if (param == nullptr) return -4;
    param->name = nullptr;
    param->value = nullptr;
    return 0;
}

// Trims the strings in place after taking them over, so they must be writable.
int sipc_param_set(sipc_param_record* param, char* name, char* value) {
    param->name = name;
    param->value = value;
    sipc_str_trim(param->name);
    sipc_str_trim(param->value);
    return 0;
}

int sipc_param_copy(const sipc_param_record* param, sipc_param_record** copy_out) {
    *copy_out = nullptr;
    if (param == nullptr || param->name == nullptr) return -2;
    sipc_param_record* copy = nullptr;
    if (sipc_param_create(&copy) != 0) return -4;
    copy->name = sipc_str_duplicate(param->name);
    if (param->value != nullptr) copy->value = sipc_str_duplicate(param->value);
    // One check after both duplications covers a failure of either. A null value in the source is
    // valid and stays null, so it is not mistaken for a failed copy.
    if (copy->name == nullptr || (param->value != nullptr && copy->value == nullptr)) {
        sipc_param_destroy(copy);
        return -4;
    }
    *copy_out = copy;
    return 0;
}

void sipc_param_destroy(sipc_param_record* param) {
    if (param == nullptr) return;
    sipc_mem_release(param->name);
    sipc_mem_release(param->value);
    sipc_mem_release(param);
}

int sipc_param_list_append(sipc_list_head* list, char* name, char* value) {
    sipc_str_trim(name);
    sipc_str_trim(value);
    return sipc_detail::appendParam(list, name, value);
}

// Takes ownership of both strings even when it fails, so the caller must not release them after
// -4. Before the record exists they are released singly, afterwards through the record.
int sipc_detail::appendParam(sipc_list_head* list, char* name, char* value) {
    sipc_param_record* param = nullptr;
    if (sipc_param_create(&param) != 0) {
        sipc_mem_release(name);
        sipc_mem_release(value);
        return -4;
    }
    param->name = name;
    param->value = value;
    if (sipc_list_insert_at(list, param, -1) < 0) {
        sipc_param_destroy(param);
        return -4;
    }
    return 0;
}

void sipc_param_list_clear(sipc_list_head* list) {
    sipc_list_clear_with(list,
                         [](void* p) { sipc_param_destroy(static_cast<sipc_param_record*>(p)); });
}

int sipc_param_list_find(const sipc_list_head* list, const char* name,
                         sipc_param_record** param_out) {
    *param_out = nullptr;
    if (name == nullptr || *name == '\0') return -2;
    std::size_t length = std::strlen(name);
    for (const sipc_list_node* node = list->first; node != nullptr; node = node->next) {
        auto* param = static_cast<sipc_param_record*>(node->element);
        // The lengths must agree because the comparison covers only the wanted length; otherwise
        // "tag" would also find "tagging". The first match in list order wins.
        if (param->name != nullptr && std::strlen(param->name) == length &&
            sipc_str_nicmp(param->name, name, length) == 0) {
            *param_out = param;
            return 0;
        }
    }
    return -1;
}

// Finds the wanted character only if it comes before the stop. With '=' and ';', "a=1;b" gives
// position 1 and "a;b=1" gives null. A stop of '\0', or one that does not occur, sets no limit.
const char* sipc_find_before(const char* text, char wanted, char stop) {
    const char* found = std::strchr(text, wanted);
    if (found == nullptr || stop == '\0') return found;
    const char* limit = std::strchr(text, stop);
    if (limit != nullptr && limit < found) return nullptr;
    return found;
}
