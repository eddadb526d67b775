// Text lists of the records: string, service-definition URI, schema-namespace and namespace lists.
#include <cstdio>
#include <new>
#include <string>

#include "ipdr/records.h"
#include "list_helpers.h"

using namespace ipdr::detail;

namespace {

// Builds, reads, prints and frees singly linked text lists, largely through shared list helpers.
// An empty list is a null head pointer, so functions that change a list take the address of that
// head. The append and add functions share one linking routine per list kind and differ in the
// flag that chooses tail or head. String lists report failure with one code of their own, whereas
// the other lists tell a missing argument from exhausted memory.
constexpr int kStringListCode = 2;  // the string lists' code for every failure
constexpr int kMissing = 20;
constexpr int kNoMemory = 61;
constexpr int kEmptyList = 75;

// Prints the nodes numbered from 1. The format is used directly by printf with the text as its
// sole argument, so it must hold exactly one %s.
template <typename Node>
int printTextList(Node* list, const char* format) {
    if (list == nullptr) return kEmptyList;
    int position = 1;
    for (; list != nullptr; list = list->next, ++position) {
        std::printf("\n\nDisplaying Record %d", position);
        std::printf(format, list->text.c_str());
    }
    return 0;
}

// Only a null address counts as missing; the address of an empty list is accepted and gives 0. The
// code is a parameter because string lists report 2 where the others report 20.
template <typename Node>
int freeTextList(Node** list, int missingCode) {
    if (list == nullptr) return missingCode;
    deleteNodes(*list);
    return 0;
}

}  // namespace

// ---- String lists ----

int appendListString(ListString** list, const char* text) {
    // The same code is passed for both failure kinds, so a caller cannot tell a missing argument
    // from lack of memory.
    return linkTextNode(list, text, false, kStringListCode, kStringListCode);
}

int addListString(ListString** list, const char* text) {
    return linkTextNode(list, text, true, kStringListCode, kStringListCode);
}

int countListString(ListString* list) {
    return countOrCode(list, kStringListCode);
}

// Positions start at 1. For a list of a, b, c and position 2, the walk passes a with i = 1 and
// copies b at i = 2. Position 0, a position past the end and an empty list all give
// kStringListCode.
int getListString(ListString* list, int position, std::string& out) {
    if (position < 1) return kStringListCode;
    for (int i = 1; list != nullptr; list = list->next, ++i) {
        if (i == position) {
            try {
                // Copying the text may allocate; if that throws, out keeps its old value.
                out = list->text;
            } catch (const std::bad_alloc&) {
                return kStringListCode;
            }
            return 0;
        }
    }
    return kStringListCode;
}

int deleteListString(ListString** list, int position) {
    if (list == nullptr) return 0;
    // The unlinked node belongs to this function, which must delete it. Deleting a null pointer
    // does nothing, and the result is 0 in either case, so it does not show whether a node was
    // removed.
    delete unlinkNodeAt(list, position);
    return 0;
}

int freeListString(ListString** list) {
    return freeTextList(list, kStringListCode);
}

int printListString(ListString* list) {
    if (list != nullptr) return 0;
    std::printf("\nLinked List is pointing to NULL !!!");
    return -1;
}

// ---- Service-definition URI lists ----

int appendListServiceDefinitionURI(ListServiceDefinitionURI** list, const char* text) {
    return linkTextNode(list, text, false, kMissing, kNoMemory);
}

int addListServiceDefinitionURI(ListServiceDefinitionURI** list, const char* text) {
    return linkTextNode(list, text, true, kMissing, kNoMemory);
}

int countListServiceDefinitionURI(ListServiceDefinitionURI* list) {
    return countOrCode(list, kMissing);
}

int freeListServiceDefinitionURI(ListServiceDefinitionURI** list) {
    return freeTextList(list, kMissing);
}

int printListServiceDefinitionURI(ListServiceDefinitionURI* list) {
    return printTextList(list, "\nService Definition URI\t= %s");
}

// ---- Schema-namespace lists ----

int appendListSchemaNameSpace(ListSchemaNameSpace** list, const char* text) {
    return linkTextNode(list, text, false, kMissing, kNoMemory);
}

int addListSchemaNameSpace(ListSchemaNameSpace** list, const char* text) {
    return linkTextNode(list, text, true, kMissing, kNoMemory);
}

int countListSchemaNameSpace(ListSchemaNameSpace* list) {
    return countOrCode(list, kMissing);
}

int freeListSchemaNameSpace(ListSchemaNameSpace** list) {
    return freeTextList(list, kMissing);
}

int printListSchemaNameSpace(ListSchemaNameSpace* list) {
    return printTextList(list, "\nSchema NameSpace\t= %s");
}

ListSchemaNameSpace* newSchemaNameSpace() {
    return newTextNode<ListSchemaNameSpace>("");
}

// ---- NameSpaceInfo lists ----

namespace {

// Both texts are required, and they are copied into the new node, so the caller's buffers need not
// outlive the call.
int linkNameSpaceInfo(ListNameSpaceInfo** list, const char* ID, const char* URI, bool atHead) {
    if (list == nullptr || ID == nullptr || URI == nullptr) return kMissing;
    ListNameSpaceInfo* node = nullptr;
    try {
        // URI comes before ID in the node, the reverse of this function's parameters. Both are
        // text, so a swap would compile unnoticed. The throwing form of new lets one catch cover
        // the node and its strings.
        node = new ListNameSpaceInfo{URI, ID, nullptr};
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // Nothing touches the list until the node is complete, so a failed call leaves it as it was.
    if (atHead) {
        node->next = *list;
        *list = node;
    } else {
        *tailLink(list) = node;
    }
    return 0;
}

}  // namespace

int appendListNameSpaceInfo(ListNameSpaceInfo** list, const char* ID, const char* URI) {
    return linkNameSpaceInfo(list, ID, URI, false);
}

// Takes URI before ID, whereas appendListNameSpaceInfo takes ID first. The call below restores the
// order linkNameSpaceInfo expects; the compiler cannot catch a mix-up, as both have the same type.
int addListNameSpaceInfo(ListNameSpaceInfo** list, const char* URI, const char* ID) {
    return linkNameSpaceInfo(list, ID, URI, true);
}

int countListNameSpaceInfo(ListNameSpaceInfo* list) {
    return countOrCode(list, kMissing);
}

int freeListNameSpaceInfo(ListNameSpaceInfo** list) {
    if (list == nullptr) return kMissing;
    deleteNodes(*list);
    return 0;
}

int printListNameSpaceInfo(ListNameSpaceInfo* list) {
    if (list == nullptr) return kEmptyList;
    int position = 1;
    for (; list != nullptr; list = list->next, ++position) {
        std::printf("\n\nDisplaying Record %d", position);
        std::printf("\nNameSpaceInfo URI \t= %s", list->URI.c_str());
        std::printf("\nNameSpaceInfo ID \t= %s", list->ID.c_str());
    }
    return 0;
}
