// Helpers shared by the library's singly linked lists (internal to the model library).
#pragma once

#include <new>
#include <string>

namespace ipdr::detail {

inline constexpr const char* kNullText = "<null>";

inline const char* orNull(const char* text) {
    return text != nullptr ? text : kNullText;
}

template <typename Node>
Node** tailLink(Node** list) {
    while (*list != nullptr) list = &(*list)->next;
    return list;
}

template <typename Node>
int countNodes(const Node* list) {
    int count = 0;
    for (; list != nullptr; list = list->next) ++count;
    return count;
}

// The count convention of the record lists: an empty list counts as the missing-argument code.
template <typename Node>
int countOrCode(const Node* list, int emptyCode) {
    return list == nullptr ? emptyCode : countNodes(list);
}

// A new node {copy of text, no next}, or nullptr when memory runs out.
template <typename Node>
Node* newTextNode(const char* text) {
    try {
        return new Node{text, nullptr};
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Appends (atHead false) or inserts (atHead true) a copy of the text.
template <typename Node>
int linkTextNode(Node** list, const char* text, bool atHead, int missingCode, int memoryCode) {
    if (list == nullptr || text == nullptr) return missingCode;
    Node* node = newTextNode<Node>(text);
    if (node == nullptr) return memoryCode;
    if (atHead) {
        node->next = *list;
        *list = node;
    } else {
        *tailLink(list) = node;
    }
    return 0;
}

// Deletes every node of a list whose nodes own nothing beyond their members.
template <typename Node>
void deleteNodes(Node* list) {
    while (list != nullptr) {
        Node* next = list->next;
        delete list;
        list = next;
    }
}

}  // namespace ipdr::detail
