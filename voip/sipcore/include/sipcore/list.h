// The singly linked list of the SIP layers: headers, parameters, transactions, dialogs,
// SDP lines and calls are all held in one. A head is embedded by value in its owner; a
// node (two pointers) is allocated per element through the allocation hooks. The list
// owns its nodes, never its elements.
//
// Walk a list with a position from 0 for as long as sipc_list_past_end gives 0:
//   for (int pos = 0; sipc_list_past_end(&list, pos) == 0; ++pos)
//       use(sipc_list_element_at(&list, pos));
// or, when removing while walking, with a sipc_list_cursor.
#pragma once

struct sipc_list_node {
    sipc_list_node* next;  // null for the last node
    void* element;
};

struct sipc_list_head {
    int count;              // number of nodes reachable from `first`
    sipc_list_node* first;  // null when empty
};

// Caller-held cursor for walking a list while removing elements.
struct sipc_list_cursor {
    sipc_list_node* current;  // null once the walk is over
    sipc_list_node** link;    // the pointer that points at `current`
    sipc_list_head* list;
    int position;
};

// Makes the head empty (nodes are not released); -2 for no list, else 0.
int sipc_list_reset(sipc_list_head* list);
// The element count; -2 for no list.
int sipc_list_count(const sipc_list_head* list);
// 1 when no element exists at pos, 0 when one does; -2 for no list.
int sipc_list_past_end(const sipc_list_head* list, int pos);
// Inserts so that the element ends at pos (-1 or pos >= count appends). The new count;
// -2 for no list; -4 when the node cannot be allocated (the list is unchanged).
int sipc_list_insert_at(sipc_list_head* list, void* element, int pos);
// The element at pos; null for no list or a position without element.
void* sipc_list_element_at(const sipc_list_head* list, int pos);
// Unlinks and releases the node at pos (not its element). The new count; -2 for no
// list; -1 for a position without element.
int sipc_list_delete_at(sipc_list_head* list, int pos);

using sipc_list_copy_fn = int (*)(void* element, void** copy_out);
using sipc_list_release_fn = void (*)(void* element);

// Appends a copy of each element of source to destination. 0, or the first copy error
// (the copies made so far stay in destination), or -4 when a node cannot be allocated
// (the copy that found no node is passed to release, when given).
int sipc_list_copy_with(const sipc_list_head* source, sipc_list_head* destination,
                        sipc_list_copy_fn copy, sipc_list_release_fn release = nullptr);
// Removes every element from the front and passes each to release when given.
void sipc_list_clear_with(sipc_list_head* list, sipc_list_release_fn release);
// Removes every element and gives each non-null one back through the release hook;
// for lists of plain texts.
void sipc_list_clear_free(sipc_list_head* list);

// Starts a walk: the first element, or null for an empty list (current set to null).
void* sipc_list_cursor_first(sipc_list_head* list, sipc_list_cursor* cursor);
// Moves on: the next element, or null once the walk is over.
void* sipc_list_cursor_next(sipc_list_cursor* cursor);
// Unlinks the current node (the caller frees its element first) and makes the following
// node current at the same position; its element, or null when none follows.
void* sipc_list_cursor_remove(sipc_list_cursor* cursor);
