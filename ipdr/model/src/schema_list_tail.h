// Appending to the library's singly linked lists without walking them from the head each
// time: a remembered link that only moves forward, so building a list of n nodes is O(n).
#pragma once

#include "list_helpers.h"

namespace ipdr::detail {

// Links `nodes` (a list made by one of the library's append operations on an empty head)
// after the last node and returns the new end link.
template <typename Node>
Node** adoptAtTail(Node** link, Node* nodes) {
    link = tailLink(link);
    *link = nodes;
    return tailLink(link);
}

}  // namespace ipdr::detail
