// The capability file: the group list in memory, its XML writer and reader, validation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ipdr/export/error_list.h"
#include "ipdr/export/groups.h"

// The capability file in memory; it owns its groups and its URL.
struct CapabilityFile {
    SubscriptionGroup* groups = nullptr;
    OptionalText url;
};

// The reader's state while one capability file is parsed (see capability_reader.cpp for
// how pending fields gather their text).
struct CapabilityParseState {
    std::string protocolMapping;
    std::string primitive;
    SubscriptionGroup* groups = nullptr;
    SubscriptionGroup* lastGroup = nullptr;  // the tail of `groups`
    // Reader bookkeeping: which fields wait for their text, and the text gathered so far.
    bool primitivePending = false;
    uint64_t pendingFields = 0;  // bit i: control-file field i (0-4), 5 + j: BR field j
    uint64_t textSeen = 0;       // same bits: some text arrived since the start tag
    std::string gathered[35];
    std::string primitiveText;
    // The local copy to parse; empty: the fixed working copy "/tmp/ipdr/xCapabilityFileX.xml".
    std::string workingCopy;
};

// One node of a groupId list.
struct GroupIDNode {
    std::string groupId;
    GroupIDNode* next = nullptr;
};

// A new capability file without groups and URL; nullptr (2011) when memory is short.
CapabilityFile* newCapabilityFile(ListErrorNode* list);
// Releases the file with its groups and URL; nothing for nullptr; 0.
int freeCapabilityFile(CapabilityFile* file);

// Appends a copy of `group` to the file's groups (2018, 2012, 2025, 2022 on failure).
int addGroup(ListErrorNode* list, CapabilityFile* file, const SubscriptionGroup* group);
// A validated copy of the group's control-file texts and local directory, without
// business-relationship record and successor.
SubscriptionGroup* newSubscriptionGroupList(ListErrorNode* list, const SubscriptionGroup* group);
// Releases every group of the list; 0.
int freeSubscriptionGroupList(SubscriptionGroup* first);
// Unlinks and releases the first group with `groupId` (2018, 2024, 2023 on failure).
int deleteGroup(ListErrorNode* list, CapabilityFile* file, const char* groupId);
// The group inside the file whose groupId is `groupId` (2018, 2024, 2023 on failure; *out
// is then nullptr).
int getGroup(ListErrorNode* list, CapabilityFile* file, const char* groupId,
             SubscriptionGroup** out);
// Copies the first group of the list (fields and `next` link) into *out.
int getAllGroups(ListErrorNode* list, const SubscriptionGroup* groups, SubscriptionGroup* out);
// Fills *head (and the nodes it links to) with the groupIds of the list in order; the
// caller releases the nodes after the head with freeListGroupID.
int getGroupIDs(ListErrorNode* list, const SubscriptionGroup* groups, GroupIDNode* head);
// Appends a node holding a copy of `text` at the end of *list; 0.
int createListGroupID(GroupIDNode** list, const char* text);
// Releases a groupId list; 0.
int freeListGroupID(GroupIDNode* first);
// 0, the first group's validation code, or 2027 for two equal groupIds.
int validateSubsGroupList(const SubscriptionGroup* first);

// The whole capability-file text (values XML-escaped) into *out; 2018 without file or out.
int toXML(ListErrorNode* list, const CapabilityFile* file, std::string* out);

// The capability file read from `url` (through its local copy), or nullptr.
CapabilityFile* readCapabilityFile(ListErrorNode* list, const char* url);
// Parses the local copy (state->workingCopy, or "/tmp/ipdr/xCapabilityFileX.xml") into
// `state`; 0, or 1.
int parseXMLCapabilityFile(ListErrorNode* list, CapabilityParseState* state);

// Writes "/var/tmp/ipdr/Capability.xml" from the template "/var/tmp/ipdr/CapabilityTL.xml",
// each line with replaceFirstToken; ends the program with status 1 when a file cannot be
// opened; 0.
int generateCapabilityFile(const char* pattern1, const char* replacement1, const char* pattern2,
                           const char* replacement2);
// `line` with the first occurrence of pattern 1 (or else of pattern 2) replaced; 0.
int replaceFirstToken(const char* line, std::string* out, const char* pattern1,
                      const char* replacement1, const char* pattern2, const char* replacement2);

namespace ipdr::ftp {

// Parses a capability-file text into `state` (the same handlers as parseXMLCapabilityFile);
// 0, or 1 after printing the parser's error unless `printErrors` is false. The groups built
// stay in state->groups.
int parseCapabilityText(std::string_view text, CapabilityParseState* state,
                        bool printErrors = true);

}  // namespace ipdr::ftp
