// The add, at-position and copy shapes that every header family repeats, written once.
#pragma once

#include "sipcore/list.h"
#include "sipcore/message.h"

namespace sipc_detail {

// A new record parsed from text into *out; on a failure the record is destroyed and the
// status given.
template <typename R>
int createParsed(R** out, const char* text, int (*create)(R**), int (*parse)(R*, const char*),
                 void (*destroy)(R*)) {
    *out = nullptr;
    R* record = nullptr;
    int status = create(&record);
    if (status != 0) return status;
    status = parse(record, text);
    if (status != 0) {
        destroy(record);
        return status;
    }
    *out = record;
    return 0;
}

// List header add: null or empty text adds nothing (0); a parse failure destroys the
// record and gives the parse result; otherwise property 2 and append.
template <typename R>
int listAdd(sipc_message_record* message, sipc_list_head* list, const char* text,
            int (*create)(R**), int (*parse)(R*, const char*), void (*destroy)(R*)) {
    if (message == nullptr) return -2;
    if (text == nullptr || *text == '\0') return 0;
    R* record = nullptr;
    int status = createParsed(&record, text, create, parse, destroy);
    if (status != 0) return status;
    message->property = SIPC_PROPERTY_CHANGED;
    if (sipc_list_insert_at(list, record, -1) < 0) {
        destroy(record);
        return -4;
    }
    return 0;
}

// Single header add: a present header gives `present_code` and stays; the property is
// set to 2 before the parse.
template <typename R>
int singleAdd(sipc_message_record* message, R** field, const char* text, int present_code,
              int (*create)(R**), int (*parse)(R*, const char*), void (*destroy)(R*)) {
    if (message == nullptr) return -2;
    if (text == nullptr || *text == '\0') return 0;
    if (*field != nullptr) return present_code;
    message->property = SIPC_PROPERTY_CHANGED;
    return createParsed(field, text, create, parse, destroy);
}

// At-position of a list header: the position, or -1 with none.
template <typename R>
int listAt(const sipc_list_head* list, int position, R** out) {
    *out = nullptr;
    if (position < 0 || sipc_list_past_end(list, position) != 0) return -1;
    *out = static_cast<R*>(sipc_list_element_at(list, position));
    return position;
}

// Adapters from a family's typed copy and destroy to the list's untyped callbacks.
template <typename R, int (*Copy)(const R*, R**)>
int copyAs(void* element, void** copy_out) {
    R* copy = nullptr;
    int status = Copy(static_cast<const R*>(element), &copy);
    *copy_out = copy;
    return status;
}

template <typename R, void (*Destroy)(R*)>
void destroyAs(void* element) {
    Destroy(static_cast<R*>(element));
}

}  // namespace sipc_detail
