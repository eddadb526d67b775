// Helpers shared by the SDP sources: zeroed records from the allocation hooks, owning
// pointers that release texts and element records, and single-slot replacement.
#pragma once

#include <memory>
#include <new>
#include <string_view>

#include "sipcore/alloc.h"
#include "sipcore/sdp_message.h"
#include "sipcore/text.h"

namespace sdp_detail {

// A record of plain fields, zeroed, from the allocation hook; null when memory runs out.
template <class T>
T* allocZeroed() {
    void* memory = sipc_mem_alloc(sizeof(T));
    return memory != nullptr ? new (memory) T{} : nullptr;
}

// Releases texts and element records through the matching destroy operation.
struct Release {
    void operator()(char* text) const { sipc_mem_release(text); }
    void operator()(sdp_connection_record* r) const { sdp_connection_destroy(r); }
    void operator()(sdp_bandwidth_record* r) const { sdp_bandwidth_destroy(r); }
    void operator()(sdp_time_record* r) const { sdp_time_destroy(r); }
    void operator()(sdp_key_record* r) const { sdp_key_destroy(r); }
    void operator()(sdp_attribute_record* r) const { sdp_attribute_destroy(r); }
    void operator()(sdp_media_record* r) const { sdp_media_destroy(r); }
    void operator()(sdp_message_record* r) const { sdp_message_destroy(r); }
};

template <class T>
using Owned = std::unique_ptr<T, Release>;
using OwnedText = Owned<char>;

// A new text holding the view; null when memory runs out.
inline char* duplicate(std::string_view text) {
    return sipc_str_duplicate_n(text.data(), text.size());
}

// Puts value in a single slot and releases what the slot held.
template <class T>
void replace(T*& slot, T* value) {
    T* old = slot;
    slot = value;
    Release{}(old);
}

// Appends element to list: 0, or -4 when the node cannot be allocated (list unchanged).
inline int append(sipc_list_head* list, void* element) {
    return sipc_list_insert_at(list, element, -1) < 0 ? -4 : 0;
}

// A zeroed record appended to list, for the caller to fill; null (list unchanged) when
// memory runs out.
template <class T>
T* appendEmpty(sipc_list_head* list) {
    T* element = allocZeroed<T>();
    if (element != nullptr && append(list, element) != 0) {
        sipc_mem_release(element);
        return nullptr;
    }
    return element;
}

// The media at position pos of the description; null when there is none.
inline sdp_media_record* mediaAt(const sdp_message_record* sdp, int pos) {
    if (sdp == nullptr) return nullptr;
    return static_cast<sdp_media_record*>(sipc_list_element_at(&sdp->media, pos));
}

}  // namespace sdp_detail
