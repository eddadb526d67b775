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

// Unlinks the position-th node (from 1) of a list and returns it; nullptr when there is none.
template <typename Node>
Node* unlinkNodeAt(Node** list, int position) {
    if (position < 1) return nullptr;
    Node** link = list;
    for (int i = 1; i < position && *link != nullptr; ++i) link = &(*link)->next;
    Node* node = *link;
    if (node != nullptr) *link = node->next;
    return node;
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

// Deletes every node of a list, calling release(node) first to free what the node owns.
template <typename Node, typename Release>
void deleteNodes(Node* list, Release release) {
    while (list != nullptr) {
        Node* next = list->next;
        release(list);
        delete list;
        list = next;
    }
}

// Deletes every node of a list whose nodes own nothing beyond their members.
template <typename Node>
void deleteNodes(Node* list) {
    deleteNodes(list, [](Node*) {});
}

// Deletes every node of a list whose nodes each hold one owned record (the member `item`),
// releasing the record with the list's own free operation first.
template <typename Node, typename Item, typename FreeResult>
void deleteNodesWith(Node* list, Item* Node::*item, FreeResult (*freeItem)(Item*)) {
    deleteNodes(list, [item, freeItem](Node* node) {
        if (node->*item != nullptr) freeItem(node->*item);
    });
}

// Links a new node {item, rest of the list} at *link (the head of a list or the link after
// its last node); memoryCode when memory runs out.
template <typename Node, typename Item>
int linkItemNode(Node** link, Item* item, int memoryCode) {
    auto* node = new (std::nothrow) Node{item, *link};
    if (node == nullptr) return memoryCode;
    *link = node;
    return 0;
}

}  // namespace ipdr::detail
