// The rotation after a document was filed: closing a full control file, advancing the
// range file, and deleting the oldest control file with its documents.
#include <cstdio>
#include <string>

#include "control_file_lines.h"
#include "exporter_rotation.h"
#include "ipdr/export/exporter.h"

namespace {

// How many control files of a group stay on disk: the closed ones and the one being filled.
constexpr int64_t kKeptControlFiles = 10;

// Keeps a list for the rotation's own errors and releases it at the end.
struct OwnList {
    ListErrorNode* list = newListErrorNode();
    ~OwnList() { freeListErrorNode(list); }
};

}  // namespace

int32_t sequenceDistance(int32_t first, int32_t last) {
    return last - first;
}

namespace ipdr::exporter {

bool trimControlFiles(ListErrorNode* list, SubscriptionGroup* group, const std::string& rangePath,
                      int32_t last, bool announce) {
    std::string firstText;
    if (getFirstSequenceNbr(list, rangePath.c_str(), &firstText) != 0) return false;
    int32_t first = ipdr::ftp::sequenceValue(firstText);
    std::string maxText;
    getMaxSequenceNumber(list, group, &maxText);
    int64_t span = int64_t{ipdr::ftp::sequenceValue(maxText)} + 1;
    int64_t distance = sequenceDistance(first, last);
    if (distance < 0) distance += span;  // the last number has wrapped past the maximum
    if (distance < kKeptControlFiles) return true;
    if (distance > 2 * kKeptControlFiles) {
        // Only a range file changed by hand gets this far apart; the numbers skipped
        // here were never used by this unit's runs.
        first = static_cast<int32_t>((first + distance - 2 * kKeptControlFiles) % span);
        distance = 2 * kKeptControlFiles;
    }

    // Delete the oldest control files until ten are kept; the first number moves on
    // afterwards, so a run stopped in between repeats the deletion the next time. A control
    // file that cannot be deleted whole (a full or read-only disk) stops the walk: the first
    // number stays on it, and the next run tries again, instead of leaving it outside the
    // range for good.
    const int32_t oldFirst = first;
    bool deleted = true;
    for (; distance >= kKeptControlFiles; --distance) {
        std::string oldest;
        if (getControlFileName(list, group, &oldest, first) != 0) return false;
        const std::string location = group->localDirectory.value_or("") + "/" + oldest;
        if (announce) std::printf("controlFileLocation=%s\n", location.c_str());
        if (ipdr::detail::removeControlFile(location) == ipdr::detail::ControlFileRemoval::Failed) {
            ftpErrorHandler(list, ipdr::ftp::kFileOpenFailed, "deleteControlFile");
            deleted = false;
            break;
        }
        if (incrementSequence(list, group, &first) != 0) return false;
    }
    if (first == oldFirst) return deleted;
    std::string newFirst;
    if (getSequenceBasedOnPolicy(list, group, first, &newFirst) != 0) return false;
    return setFirstSequenceNbr(list, rangePath.c_str(), newFirst.c_str()) == 0 && deleted;
}

namespace {

// The group's range file.
std::string rangePathOf(ListErrorNode* list, const SubscriptionGroup* group) {
    std::string rangeName;
    if (getRangeFileName(list, group, &rangeName) != 0) return std::string();
    return group->localDirectory.value_or("") + "/" + rangeName;
}

}  // namespace

bool closeControlFile(ListErrorNode* list, ControlFile* file, SubscriptionGroup* group,
                      bool announce) {
    const std::string rangePath = rangePathOf(list, group);
    std::string lastText;
    if (getLastSequenceNbr(list, rangePath.c_str(), &lastText) != 0) return false;
    int32_t last = ipdr::ftp::sequenceValue(lastText);
    if (incrementSequence(list, group, &last) != 0) return false;
    std::string newLast;
    if (getSequenceBasedOnPolicy(list, group, last, &newLast) != 0) return false;

    // The control file is closed before the range file moves on: a run stopped in
    // between finds its current control file closed and finishes this step first.
    if (file->versionCount < 2 && writeEnd(list, file) != 0) return false;
    if (setLastSequenceNbr(list, rangePath.c_str(), newLast.c_str()) != 0) return false;
    if (announce) std::printf("increase control file number success, and close control file\n");
    return true;
}

bool finishControlFile(ListErrorNode* list, ControlFile* file, SubscriptionGroup* group,
                       bool announce) {
    if (!closeControlFile(list, file, group, announce)) return false;
    const std::string rangePath = rangePathOf(list, group);
    std::string lastText;
    if (getLastSequenceNbr(list, rangePath.c_str(), &lastText) != 0) return false;
    return trimControlFiles(list, group, rangePath, ipdr::ftp::sequenceValue(lastText), announce);
}

}  // namespace ipdr::exporter

namespace ipdr::exporter {

bool rotateAfterFiling(ControlFile* file, SubscriptionGroup* group) {
    if (!file || !group || !file->location) return true;
    int32_t count = 0;
    file->versionCount = 0;
    if (countDocNames(file, &count) != 0) return false;
    // A control file that missed its closing (a failed rotation) is closed by the next run
    // that finds it holding ten or more documents.
    if (count < MAX_DOC_NUM) return true;
    std::printf("docCount[%d] equal MAX_DOC_NUM, close current control file[%s]\n", count,
                file->location->c_str());
    OwnList own;
    if (finishControlFile(own.list, file, group, true)) return true;
    printLastError(own.list);
    return false;
}

}  // namespace ipdr::exporter

void rotateControlFile(ControlFile* file, SubscriptionGroup* group) {
    // The steps that failed are finished by the next run; the caller that must know uses
    // rotateAfterFiling.
    (void)ipdr::exporter::rotateAfterFiling(file, group);
}
