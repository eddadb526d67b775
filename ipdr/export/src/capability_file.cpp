// The capability file in memory and its subscription-group list.
#include <new>
#include <string_view>
#include <unordered_set>

#include "ipdr/export/capability.h"

using ipdr::ftp::kNullArgument;

// Builds, searches, edits and releases a capability file in memory, whose groups form a singly
// linked list that hangs from the file object. A group enters through addGroup, which checks its
// id against the list, has newSubscriptionGroupList validate and copy it, and links the copy at
// the tail. The file owns those copies until deleteGroup or freeCapabilityFile releases them. Most
// failures put an error into the caller's list and return 1 or a null pointer. Group ids can also
// be drawn off into a separate list of text nodes with its own release function.
CapabilityFile* newCapabilityFile(ListErrorNode* list) {
    auto* file = new (std::nothrow) CapabilityFile{};
    if (!file) ftpErrorHandler(list, ipdr::ftp::kNoMemory, "newCapabilityFile");
    return file;
}

// Releases the groups together with the file, so a pointer obtained from getGroup is dead
// afterwards. Null does nothing.
int freeCapabilityFile(CapabilityFile* file) {
    if (!file) return 0;
    freeSubscriptionGroupList(file->groups);
    delete file;
    return 0;
}

// Validates before allocating, then copies the id, the four other control fields and the local
// directory. The BR record flag and its fields are not carried over, and the copy is not linked to
// the source's neighbours.
SubscriptionGroup* newSubscriptionGroupList(ListErrorNode* list, const SubscriptionGroup* group) {
    if (!group) {
        ftpErrorHandler(list, kNullArgument, "newSubscriptionGroupList");
        return nullptr;
    }
    if (int code = validateSubscriptionGroup(group); code != 0) {
        ftpErrorHandler(list, code, "newSubscriptionGroupList");
        return nullptr;
    }
    try {
        auto* copy = new SubscriptionGroup{};
        copy->groupId = group->groupId;
        copy->controlFileDirectory = group->controlFileDirectory;
        copy->controlFilePrefix = group->controlFilePrefix;
        copy->controlFileNamePolicy = group->controlFileNamePolicy;
        copy->controlFileSuffix = group->controlFileSuffix;
        copy->localDirectory = group->localDirectory;
        return copy;
    } catch (const std::bad_alloc&) {
        ftpErrorHandler(list, ipdr::ftp::kNoMemory, "newSubscriptionGroupList");
        return nullptr;
    }
}

int freeSubscriptionGroupList(SubscriptionGroup* first) {
    while (first) {
        // The successor is read first because the node is gone after the free.
        SubscriptionGroup* next = first->next;
        freeSubscriptionGroup(first);
        first = next;
    }
    return 0;
}

int addGroup(ListErrorNode* list, CapabilityFile* file, const SubscriptionGroup* group) {
    if (!file || !group) {
        ftpErrorHandler(list, kNullArgument, "addGroup");
        return 1;
    }
    const char* groupId = group->groupId ? group->groupId->c_str() : nullptr;
    if (int code = isGroupIdUnique(file->groups, groupId); code != 0) {
        ftpErrorHandler(list, code, "addGroup");
        return 1;
    }
    // A failed copy leaves two errors: the cause added by newSubscriptionGroupList, then
    // kGroupNodeFailed under this function's label.
    SubscriptionGroup* copy = newSubscriptionGroupList(list, group);
    if (!copy) {
        ftpErrorHandler(list, ipdr::ftp::kGroupNodeFailed, "addGroup");
        return 1;
    }
    // Walking the address of each link, not the nodes, makes an empty list no special case: tail
    // then still points at file->groups.
    SubscriptionGroup** tail = &file->groups;
    while (*tail) tail = &(*tail)->next;
    *tail = copy;
    return 0;
}

int deleteGroup(ListErrorNode* list, CapabilityFile* file, const char* groupId) {
    if (!file || !groupId) {
        ftpErrorHandler(list, kNullArgument, "deleteGroup");
        return 1;
    }
    if (!file->groups) {
        ftpErrorHandler(list, ipdr::ftp::kGroupListEmpty, "deleteGroup");
        return 1;
    }
    // link is the address of the pointer that leads to the node, so removing the head needs no
    // extra branch. With ids A, B, C and B to delete, link ends at A's next, which is set to C
    // before B is freed.
    for (SubscriptionGroup** link = &file->groups; *link; link = &(*link)->next) {
        if ((*link)->groupId && *(*link)->groupId == groupId) {
            SubscriptionGroup* found = *link;
            *link = found->next;
            freeSubscriptionGroup(found);
            return 0;
        }
    }
    ftpErrorHandler(list, ipdr::ftp::kGroupNotFound, "deleteGroup");
    return 1;
}

int getGroup(ListErrorNode* list, CapabilityFile* file, const char* groupId,
             SubscriptionGroup** out) {
    // Cleared before the checks, so each failure leaves the caller with a null pointer. On success
    // the pointer refers to the node inside the list and stays owned by the file.
    if (out) *out = nullptr;
    if (!file || !groupId || !out) {
        ftpErrorHandler(list, kNullArgument, "getGroup");
        return 1;
    }
    if (!file->groups) {
        ftpErrorHandler(list, ipdr::ftp::kGroupListEmpty, "getGroup");
        return 1;
    }
    for (SubscriptionGroup* group = file->groups; group; group = group->next) {
        if (group->groupId && *group->groupId == groupId) {
            *out = group;
            return 0;
        }
    }
    ftpErrorHandler(list, ipdr::ftp::kGroupNotFound, "getGroup");
    return 1;
}

// Assigns the first group to *out without walking the list or allocating nodes, so *out must not
// be released as if it were an independent list.
int getAllGroups(ListErrorNode* list, const SubscriptionGroup* groups, SubscriptionGroup* out) {
    if (!out) {
        ftpErrorHandler(list, kNullArgument, "getAllGroups");
        return 1;
    }
    if (!groups) {
        ftpErrorHandler(list, ipdr::ftp::kGroupListEmpty, "getAllGroups");
        return 1;
    }
    try {
        *out = *groups;
    } catch (const std::bad_alloc&) {
        ftpErrorHandler(list, ipdr::ftp::kNoMemory, "getAllGroups");
        return 1;
    }
    return 0;
}

// Returns 0 in each case, also when nothing was appended, so a caller has to look at the list
// itself to learn the outcome.
int createListGroupID(GroupIDNode** list, const char* text) {
    if (!list || !text) return 0;
    GroupIDNode** tail = list;
    while (*tail) tail = &(*tail)->next;
    try {
        *tail = new GroupIDNode{text, nullptr};
    } catch (const std::bad_alloc&) {
        // Nothing appended.
    }
    return 0;
}

int freeListGroupID(GroupIDNode* first) {
    while (first) {
        GroupIDNode* next = first->next;
        delete first;
        first = next;
    }
    return 0;
}

// The first id lands in the caller's own head node and later ids in new nodes behind it, so
// head->next is what freeListGroupID may release. Whatever head->next held before is overwritten.
int getGroupIDs(ListErrorNode* list, const SubscriptionGroup* groups, GroupIDNode* head) {
    if (!head) {
        ftpErrorHandler(list, kNullArgument, "getGroupIDs");
        return 1;
    }
    if (!groups) {
        ftpErrorHandler(list, ipdr::ftp::kGroupListEmpty, "getGroupIDs");
        return 1;
    }
    GroupIDNode* built = nullptr;
    for (const SubscriptionGroup* group = groups; group; group = group->next) {
        // A group without an id is entered as an empty text, which keeps the ids in step with the
        // groups.
        createListGroupID(&built, group->groupId.value_or("").c_str());
    }
    // groups is not null here, so the loop has run at least once and an empty result means that
    // the allocations failed.
    if (!built) {
        ftpErrorHandler(list, ipdr::ftp::kNoMemory, "getGroupIDs");
        return 1;
    }
    // The first node's contents move into the caller's head; the node itself goes.
    head->groupId = std::move(built->groupId);
    head->next = built->next;
    delete built;
    return 0;
}

// Returns the first code found, with field errors ahead of duplicate ids; an empty list is valid.
int validateSubsGroupList(const SubscriptionGroup* first) {
    for (const SubscriptionGroup* group = first; group; group = group->next) {
        if (int code = validateSubscriptionGroup(group); code != 0) return code;
    }
    // Any two equal groupIds (a set finds them without comparing every pair).
    std::unordered_set<std::string_view> seen;
    // Dereferencing groupId relies on the pass above having rejected groups without one. The set
    // holds views into the groups' own strings, so these must not change during the loop. For ids
    // a, b, a the third insert fails.
    for (const SubscriptionGroup* group = first; group; group = group->next) {
        if (!seen.insert(*group->groupId).second) return ipdr::ftp::kFileGroupIdsNotUnique;
    }
    return 0;
}
