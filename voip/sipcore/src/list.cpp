// SIP singly linked list.
#include "sipcore/list.h"

#include "sipcore/alloc.h"

namespace {

// The link (head's first or a node's next) that points at position pos; pos <= count.
sipc_list_node** linkTo(sipc_list_head* list, int pos) {
    // Working on the link rather than the node lets insert and delete treat the head like any
    // other place: position 0 gives the address of first, position 2 the next field of the second
    // node.
    sipc_list_node** link = &list->first;
    for (int i = 0; i < pos && *link != nullptr; ++i) link = &(*link)->next;
    return link;
}

}  // namespace

// Frees nothing, so it suits a head that holds no nodes; a filled list is emptied with
// sipc_list_clear_with.
int sipc_list_reset(sipc_list_head* list) {
    if (list == nullptr) return -2;
    list->count = 0;
    list->first = nullptr;
    return 0;
}

int sipc_list_count(const sipc_list_head* list) {
    return list == nullptr ? -2 : list->count;
}

// A negative position counts as inside and gives 0. A null list gives -2, which also reads as true
// in a plain condition.
int sipc_list_past_end(const sipc_list_head* list, int pos) {
    if (list == nullptr) return -2;
    return pos >= list->count ? 1 : 0;
}

// Returns the new count, or a negative code, in which case the element was not stored and stays
// with the caller.
int sipc_list_insert_at(sipc_list_head* list, void* element, int pos) {
    if (list == nullptr) return -2;
    auto* node = static_cast<sipc_list_node*>(sipc_mem_alloc(sizeof(sipc_list_node)));
    if (node == nullptr) return -4;
    node->element = element;
    // Positions outside the list append instead of failing: with three elements, -1 and 7 both
    // become 3, and the call returns 4.
    if (pos < 0 || pos > list->count) pos = list->count;
    sipc_list_node** link = linkTo(list, pos);
    node->next = *link;
    *link = node;
    return ++list->count;
}

void* sipc_list_element_at(const sipc_list_head* list, int pos) {
    if (list == nullptr || pos < 0 || pos >= list->count) return nullptr;
    const sipc_list_node* node = list->first;
    for (int i = 0; i < pos && node != nullptr; ++i) node = node->next;
    return node != nullptr ? node->element : nullptr;
}

// Frees the node but not its element, so a caller that owns the element must fetch it first. The
// result is the remaining count; 0 means the last node went.
int sipc_list_delete_at(sipc_list_head* list, int pos) {
    if (list == nullptr) return -2;
    if (pos < 0 || pos >= list->count) return -1;
    sipc_list_node** link = linkTo(list, pos);
    sipc_list_node* node = *link;
    if (node == nullptr) return -1;
    *link = node->next;
    sipc_mem_release(node);
    return --list->count;
}

// Appends to whatever the destination already holds. On failure the elements copied so far stay
// there, and the caller has to clear them.
int sipc_list_copy_with(const sipc_list_head* source, sipc_list_head* destination,
                        sipc_list_copy_fn copy, sipc_list_release_fn release) {
    if (source == nullptr || destination == nullptr || copy == nullptr) return -2;
    for (const sipc_list_node* node = source->first; node != nullptr; node = node->next) {
        void* element = nullptr;
        int status = copy(node->element, &element);
        if (status != 0) return status;
        if (sipc_list_insert_at(destination, element, -1) < 0) {
            // The copy never reached the list, so clearing the destination later would miss it.
            if (release != nullptr) release(element);
            return -4;
        }
    }
    return 0;
}

void sipc_list_clear_with(sipc_list_head* list, sipc_list_release_fn release) {
    if (list == nullptr) return;
    while (list->first != nullptr) {
        sipc_list_node* node = list->first;
        // The head moves on before the element and node are freed, so it never points at freed
        // memory.
        list->first = node->next;
        if (release != nullptr) release(node->element);
        sipc_mem_release(node);
    }
    list->count = 0;
}

void sipc_list_clear_free(sipc_list_head* list) {
    sipc_list_clear_with(list, sipc_mem_release);
}

void* sipc_list_cursor_first(sipc_list_head* list, sipc_list_cursor* cursor) {
    if (list == nullptr || list->first == nullptr) {
        // Only current is set for an empty list; next and remove test it before they read the
        // other fields.
        cursor->current = nullptr;
        return nullptr;
    }
    cursor->current = list->first;
    cursor->link = &list->first;
    cursor->list = list;
    cursor->position = 0;
    return cursor->current->element;
}

void* sipc_list_cursor_next(sipc_list_cursor* cursor) {
    if (cursor->current == nullptr) return nullptr;
    cursor->link = &cursor->current->next;
    cursor->current = cursor->current->next;
    ++cursor->position;
    if (cursor->current == nullptr || cursor->position >= cursor->list->count) {
        cursor->current = nullptr;
        return nullptr;
    }
    return cursor->current->element;
}

// Steps to the following element and returns it, while link and position stay as they are. A loop
// that calls next after a removal would skip one element.
void* sipc_list_cursor_remove(sipc_list_cursor* cursor) {
    if (cursor->current == nullptr || cursor->position >= cursor->list->count) return nullptr;
    sipc_list_node* node = cursor->current;
    *cursor->link = node->next;
    --cursor->list->count;
    cursor->current = node->next;
    sipc_mem_release(node);
    return cursor->current != nullptr ? cursor->current->element : nullptr;
}
