// The export front end's error list: codes 2000-2041 with their fixed messages.
#pragma once

#include <cstdint>
#include <string>

// Error codes of the export front end (the message of each is given by getErrorMesg).
namespace ipdr::ftp {
inline constexpr int32_t kConnectionFailed = 2000;
inline constexpr int32_t kRetrieveFailed = 2001;
inline constexpr int32_t kAccessDenied = 2002;
inline constexpr int32_t kLocalFileNull = 2003;
inline constexpr int32_t kLocalFileBlank = 2004;
inline constexpr int32_t kLocalWriteFailed = 2005;
inline constexpr int32_t kTransferFailed = 2006;
inline constexpr int32_t kUrlNullOrBlank = 2007;
inline constexpr int32_t kNoMemory = 2011;
inline constexpr int32_t kGroupIdBlank = 2012;
inline constexpr int32_t kDirectoryBlank = 2013;
inline constexpr int32_t kPrefixNull = 2014;
inline constexpr int32_t kPolicyBlank = 2015;
inline constexpr int32_t kSuffixNull = 2016;
inline constexpr int32_t kCapabilityUrlBlank = 2017;
inline constexpr int32_t kNullArgument = 2018;
inline constexpr int32_t kBadSequence = 2021;
inline constexpr int32_t kGroupNodeFailed = 2022;
inline constexpr int32_t kGroupNotFound = 2023;
inline constexpr int32_t kGroupListEmpty = 2024;
inline constexpr int32_t kGroupIdNotUnique = 2025;
inline constexpr int32_t kInvalidUrl = 2026;
inline constexpr int32_t kFileGroupIdsNotUnique = 2027;
inline constexpr int32_t kLocationAndUrl = 2028;
inline constexpr int32_t kLocationNull = 2029;
inline constexpr int32_t kCapabilityInvalid = 2030;
inline constexpr int32_t kEmptySequence = 2031;
inline constexpr int32_t kNoLocalDirectory = 2032;
inline constexpr int32_t kFileOpenFailed = 2041;
}  // namespace ipdr::ftp

// One error: its code, the label of the operation that failed and the code's message.
struct ErrorStructure {
    int32_t code = 0;
    std::string function;
    std::string message;
};

// One node of an error list; only the head of a list without errors has no error.
struct ListErrorNode {
    ErrorStructure* error = nullptr;
    ListErrorNode* next = nullptr;
};

// A new empty list (a head node without error); nullptr when memory is short.
ListErrorNode* newListErrorNode();

// Appends an error with `code`, `label` and the code's message to the list; always 0.
int ftpErrorHandler(ListErrorNode* list, int32_t code, const char* label);

// A new node holding newErrorStructure(code, label, message); nullptr when memory is short.
ListErrorNode* createListErrorNode(int32_t code, const char* label, std::string message);

// A new error with a copy of `label`; it takes `message` over; nullptr when memory is short.
ErrorStructure* newErrorStructure(int32_t code, const char* label, std::string message);

// The message of `code`, or "Unknown error occured" for a code without one.
std::string getErrorMesg(int32_t code);

// Releases the whole list; nothing for nullptr; 0.
int freeListErrorNode(ListErrorNode* list);

// Prints the most recent error as "In function = %s  error message = %s\n"; 0.
int printLastError(const ListErrorNode* list);

// Prints every error, first to last, as "In function = %s error message = %s\n"; 0.
int printErrorList(const ListErrorNode* list);
