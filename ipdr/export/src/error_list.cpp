// The export front end's error list and its fixed message table.
#include "ipdr/export/error_list.h"

#include <cstdio>
#include <new>
#include <utility>

namespace {

// Keeps errors as a singly linked list whose head the caller creates empty and passes to later
// calls. Recording an error looks its code up in a fixed table, fills the last node if that one is
// still empty, and otherwise appends a node. Each node owns its error, so freeing the list
// releases both. Running out of memory while recording drops the error instead of throwing, and
// the print functions pass over nodes that hold none.
struct ErrorText {
    int32_t code;
    const char* message;
};

constexpr ErrorText kMessages[] = {
    {2000, "Connection couldn't be established."},
    {2001, "Could not retrieve the file at URL."},
    {2002, "Access denied on the file specified by URL."},
    {2003, "Local file name can not be null."},
    {2004, "Local file name can not be blank"},
    {2005, "Could not write to the local file."},
    {2006, "Error ocurred while retrieving file."},
    {2007, "URL can not be null or blank."},
    {2011, "Memory allocation failed for the variable."},
    {2012, "Group ID can not be null or blank."},
    {2013, "Control file directory can not be null or blank."},
    {2014, "Control file prefix can not be null."},
    {2015, "Control file name policy can not be null or blank."},
    {2016, "Control file suffix can not be null."},
    {2017, "Capability File URL can not be null or blank."},
    {2018, "Arguments to this function cannot be NULL."},
    {2021, "Invalid sequence number for the control file."},
    {2022, "Could not create a new node in the SubscriptionGroup list."},
    {2023, "Subscription Group not found in the Subscription Group list."},
    {2024, "Subscription Group list is empty."},
    {2025, "Subscription Group groupId has to be unique"},
    {2026, "Input URL is invalid"},
    {2027, "In xml capability file groupIds are not unique."},
    {2028, "In control file structure both location and URL cannot exist."},
    {2029, "In control file structure location cannot be NULL for "},
    {2030, "The xml capability file is invalid."},
    {2032, "The control file local directory value not set for this group."},
    {2041, "File open operation failed."},
};

}  // namespace

ListErrorNode* newListErrorNode() {
    return new (std::nothrow) ListErrorNode{};
}

// Scans the table from the top, so entries need no order and the first match would win for a
// repeated code. Code 2008 has no entry and gets the fallback text.
std::string getErrorMesg(int32_t code) {
    for (const ErrorText& entry : kMessages) {
        if (entry.code == code) return entry.message;
    }
    return "Unknown error occured";
}

ErrorStructure* newErrorStructure(int32_t code, const char* label, std::string message) {
    try {
        return new ErrorStructure{code, label ? label : "", std::move(message)};
    } catch (const std::bad_alloc&) {
        // Copying the label can run out of memory as well as the allocation itself; both end here
        // as null.
        return nullptr;
    }
}

ListErrorNode* createListErrorNode(int32_t code, const char* label, std::string message) {
    ErrorStructure* error = newErrorStructure(code, label, std::move(message));
    if (!error) return nullptr;
    auto* node = new (std::nothrow) ListErrorNode{error, nullptr};
    // The node never took ownership, so the error has to be released here.
    if (!node) delete error;
    return node;
}

// Returns 0 even when the list is null or the error is dropped, so the result does not tell
// whether anything was recorded. On a fresh head, code 2041 fills the head itself and a following
// 2024 becomes its second node.
int ftpErrorHandler(ListErrorNode* list, int32_t code, const char* label) {
    if (!list) return 0;
    ListErrorNode* last = list;
    while (last->next) last = last->next;
    try {
        if (!last->error) {
            last->error = newErrorStructure(code, label, getErrorMesg(code));
        } else {
            // A null result leaves the list ending where it did.
            last->next = createListErrorNode(code, label, getErrorMesg(code));
        }
    } catch (const std::bad_alloc&) {
        // The error is dropped; the list stays as it was.
    }
    return 0;
}

int freeListErrorNode(ListErrorNode* list) {
    while (list) {
        // Read before the node is deleted, since the link goes with it.
        ListErrorNode* next = list->next;
        delete list->error;
        delete list;
        list = next;
    }
    return 0;
}

int printLastError(const ListErrorNode* list) {
    const ErrorStructure* last = nullptr;
    for (; list; list = list->next) {
        // Keeps overwriting until the end, so a trailing empty node does not hide the error before
        // it.
        if (list->error) last = list->error;
    }
    if (last) {
        std::printf("In function = %s  ", last->function.c_str());
        std::printf("error message = %s\n", last->message.c_str());
    }
    return 0;
}

int printErrorList(const ListErrorNode* list) {
    for (; list; list = list->next) {
        if (!list->error) continue;
        std::printf("In function = %s ", list->error->function.c_str());
        std::printf("error message = %s\n", list->error->message.c_str());
    }
    return 0;
}
