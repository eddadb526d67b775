// Control files, range files and the sequence-number naming policy of a group.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ipdr/export/error_list.h"
#include "ipdr/export/groups.h"

// The number of documents that fills a control file.
inline constexpr int32_t MAX_DOC_NUM = 10;

// A control file on disk (`location`) or fetched from a URL (`url`); owns its texts.
struct ControlFile {
    OptionalText url;
    OptionalText location;
    int32_t docCount = 0;
    int32_t versionCount = 0;
    FILE* stream = nullptr;  // open only while a URL copy or a location is being read
};

// A new object for the control file at `path` (2018 without path, 2011).
ControlFile* controlFileFromLocation(ListErrorNode* list, const char* path);
// A new object for `url`, fetched into "xControlFileX.txt" (2018, 2011, retrieval codes).
ControlFile* controlFileFromURL(ListErrorNode* list, const char* url);
// Releases the object and closes its stream; nothing for nullptr; 0.
int freeControlFile(ControlFile* file);

// Replaces the file at `location` by one holding the opening "Version 3" line.
int writeStart(ListErrorNode* list, ControlFile* file);
// Replaces the file at `location` by its old text followed by `docPath` and a line feed.
int addDocName(ListErrorNode* list, ControlFile* file, const char* docPath);
// Replaces the file at `location` by its old text followed by the closing "Version 3" line.
int writeEnd(ListErrorNode* list, ControlFile* file);
// The next document path of the control file; "" after the closing line, "NULL" at the end.
int getDocName(ListErrorNode* list, ControlFile* file, std::string* out);
// 1 (and the stream closed) once both "Version 3" lines were read, else 0.
int endOfControlFile(ListErrorNode* list, ControlFile* file);
// The documents appended through this object since writeStart.
int getDocCount(ListErrorNode* list, const ControlFile* file, int32_t* out);
// Fetches `url` again into "xControlFileX.txt".
int refreshControlFile(ListErrorNode* list, ControlFile* file);

// Counts the document lines of the file at `location` (adding its "Version 3" lines to
// `versionCount`); 0, or 1 when it cannot be read.
int countDocNames(ControlFile* file, int32_t* count);
// Removes the control file at `path` and then the documents it lists that lie inside its
// folder (never through a symbolic link); 0, or 1 when it cannot be read.
int deleteControlFile(const char* path);

// Range file: the first and the last sequence number (a URL path is fetched first).
int getFirstSequenceNbr(ListErrorNode* list, const char* path, std::string* out);
int getLastSequenceNbr(ListErrorNode* list, const char* path, std::string* out);
// Replace the range file keeping the other number (2018, 2021, 2041).
int setFirstSequenceNbr(ListErrorNode* list, const char* path, const char* first);
int setLastSequenceNbr(ListErrorNode* list, const char* path, const char* last);

// Naming and sequence policy of a group (2018 without group or out, 2021 out of range).
int getRangeFileName(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int getMaxSequenceNumber(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int getSequenceBasedOnPolicy(ListErrorNode* list, const SubscriptionGroup* group, int32_t number,
                             std::string* out);
int getControlFileName(ListErrorNode* list, const SubscriptionGroup* group, std::string* out,
                       int32_t number);
int incrementSequence(ListErrorNode* list, const SubscriptionGroup* group, int32_t* number);
int decrementSequence(ListErrorNode* list, const SubscriptionGroup* group, int32_t* number);
// 2031 for "", 2021 when a character is not a digit, else 0.
int validateSequenceNbr(const char* text);

namespace ipdr::ftp {

// The leading decimal digits of `text` as a number (0 for none; saturates at INT32_MAX).
int32_t sequenceValue(std::string_view text);

// Splits a range-file text into its first number (before the first '-') and its last
// number (after it, up to a line end).
void splitRangeText(std::string_view text, std::string* first, std::string* last);

}  // namespace ipdr::ftp
