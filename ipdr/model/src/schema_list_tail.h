// Appending to the library's singly linked lists without walking them from the head each
// time: a remembered link that only moves forward, so building a list of n nodes is O(n).
#pragma once

namespace ipdr::detail {

// The link after the last node reachable from `link`.
template <typename Node>
Node** advanceTail(Node** link) {
    while (*link) link = &(*link)->next;
    return link;
}

// Links `nodes` (a list made by one of the library's append operations on an empty head)
// after the last node and returns the new end link.
template <typename Node>
Node** adoptAtTail(Node** link, Node* nodes) {
    link = advanceTail(link);
    *link = nodes;
    return advanceTail(link);
}

}  // namespace ipdr::detail
