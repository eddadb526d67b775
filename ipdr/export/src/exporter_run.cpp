// The exporter run: the command line, then either filing one document for a group or
// removing a group.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "control_file_lines.h"
#include "document_publish.h"
#include "exporter_lock.h"
#include "exporter_names.h"
#include "exporter_paths.h"
#include "exporter_rotation.h"
#include "group_folder.h"
#include "group_removal.h"
#include "group_undo.h"
#include "ipdr/export/document_writer.h"
#include "ipdr/export/exporter.h"
#include "onu/atomic_file.h"
#include "own_folders.h"
#include "work_folder.h"

namespace {

using ipdr::exporter::FolderCheck;

constexpr const char* kOptions = "r:a:c:d:e:f:i:h";
constexpr const char* kAskForParameters = "[VN-IPDR-FTP]You need to input some parameters...";
constexpr const char* kHelp =
    "[VN-IPDR-FTP] You need to input parameters as specified below alphabetically...\n"
    "-a: Alias name.\n-c: Control files path.\n-d: Doc name.\n-e: Doc encoding type.\n"
    "-f: Path of capability file.\n-h: Help message.\n-i: Path of input data file.";
// Program name and six options with their values.
constexpr int kExportArgumentCount = 13;

// What the command line set.
struct Settings {
    std::string alias;
    std::string controlFolder;  // the text given with "-c"
    std::string controlPath;    // the group's folder in it, settled once every option is read
    std::string printedControlPath;
    std::string printedDocumentPath;
    bool hasControlPath = false;
    std::string documentPath;
    std::string documentName;  // the text given with "-d"
    bool hasDocument = false;
    int32_t encoding = 1;
    std::string capabilityPath;
    std::string inputPath;
    bool hasInput = false;
};

// The objects a run owns, released on every way out.
struct RunObjects {
    ListErrorNode* list = newListErrorNode();
    CapabilityFile* capability = nullptr;
    ControlFile* controlFile = nullptr;
    ~RunObjects() {
        freeControlFile(controlFile);
        freeCapabilityFile(capability);
        freeListErrorNode(list);
    }
};

// The error exit: the whole list printed, status -1.
int errorExit(const RunObjects& run) {
    printErrorList(run.list);
    return -1;
}

// A step failed: its error printed, then the error exit.
int failStep(const RunObjects& run) {
    printLastError(run.list);
    return errorExit(run);
}

// The encoding of "-e": one of the numbers 0 (XDR), 1 (XML), 2 (CSV) and 3 (JSON); any
// other text (a name, a number out of range, trailing characters) is refused.
bool encodingValue(const char* text, int32_t* encoding) {
    if (!text || text[0] < '0' || text[0] > '3' || text[1] != '\0') return false;
    *encoding = text[0] - '0';
    return true;
}

// The group's control path and document path from the options read so far: the same
// whatever order "-a", "-c" and "-d" come in, and whether the "-c" folder ends in '/' or not.
void settleGroupPaths(Settings* settings) {
    settings->controlPath = settings->hasControlPath ? ipdr::exporter::groupFolderIn(
                                                           settings->controlFolder, settings->alias)
                                                     : std::string();
    settings->documentPath = settings->controlPath + settings->documentName;
}

// Once every option is read: a path printed before the alias was known is printed again as
// the run will use it.
void reportSettledPaths(Settings* settings) {
    settleGroupPaths(settings);
    if (settings->hasControlPath && settings->controlPath != settings->printedControlPath) {
        std::printf("[VN-IPDR-FTP] Set control file location to %s\n",
                    settings->controlPath.c_str());
    }
    if (settings->hasDocument && settings->documentPath != settings->printedDocumentPath) {
        std::printf("[VN-IPDR-FTP] Set document name to %s\n", settings->documentPath.c_str());
    }
}

// A run that cannot say where its group's files go is refused, instead of filing into a
// folder made of the empty text (the real root, whatever ONU_ROOT says).
bool checkExportOptions(const Settings& settings) {
    const char* absent = !settings.hasControlPath || settings.controlFolder.empty()
                             ? "-c (control file location)"
                         : !settings.hasDocument ? "-d (document name)"
                         : !settings.hasInput    ? "-i (input data file)"
                                                 : nullptr;
    if (!absent) return true;
    std::fprintf(stderr, "[VN-IPDR-FTP] Missing option %s\n", absent);
    return false;
}

// "/var/tmp/ipdr" exists before anything is read or written there, and it and "/tmp/ipdr"
// are folders of the exporter's own (after a reboot "/tmp" is empty; on a unit every process
// may write in "/tmp" and "/var/tmp", and could make either first); false after printing why
// one is refused.
bool makeFixedFolders() {
    const std::string capability = ipdr::exporter::capabilityFolder();
    ipdr::detail::makeDirectories(capability.substr(0, capability.rfind('/')), 0775);
    const FolderCheck checked = ipdr::exporter::checkOwnFolder(capability, true);
    if (checked == FolderCheck::Missing) {
        std::fprintf(stderr, "[VN-IPDR-FTP] Folder %s cannot be made: %s\n", capability.c_str(),
                     std::strerror(errno));
    }
    if (checked != FolderCheck::Own) return false;
    onu::UniqueFd work(ipdr::exporter::openWorkFolder(true));
    return work.get() >= 0;
}

// The start of every run that goes on: the fixed folders, the run's turn (the lock is held
// until the process ends), the capability leftovers of killed runs cleared away and the
// group removals they left marked finished (their aliases go to *finished).
bool startRun(ipdr::exporter::RunLock* lock, std::set<std::string>* finished = nullptr) {
    if (!makeFixedFolders() || !lock->acquire()) return false;
    ipdr::exporter::removeCapabilityLeftovers();
    std::set<std::string> done = ipdr::exporter::finishPendingRemovals();
    if (finished) *finished = std::move(done);
    return true;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Nothing has the name, not even a link.
bool missing(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// The capability file is read only when it is missing or a regular file of a sane size: a
// FIFO or a device in its place would block the read or make it endless.
bool capabilityFileReadable() {
    const std::string path = ipdr::exporter::capabilityFilePath();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return true;
    if (S_ISLNK(info.st_mode)) {
        // Read through, it would bring another file into the working copy.
        std::fprintf(stderr, "[VN-IPDR-FTP] %s is a symbolic link: refused\n", path.c_str());
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "[VN-IPDR-FTP] %s is not a regular file\n", path.c_str());
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > ipdr::detail::kMaxBookkeepingFile) {
        std::fprintf(stderr, "[VN-IPDR-FTP] %s is larger than %llu bytes\n", path.c_str(),
                     static_cast<unsigned long long>(ipdr::detail::kMaxBookkeepingFile));
        return false;
    }
    return true;
}

const char* reportSubdirectory(int32_t encoding) {
    switch (encoding) {
        case 0:
            return "/report/XDR";
        case 2:
            return "/report/CSV";
        case 3:
            return "/report/JSON";
        default:
            return "/report/XML";
    }
}

// "-r": the group is removed from the capability file with its directory. A group that is
// not there is an error, unless this run has just finished its removal, which a stopped
// "-r" left.
int removeRun(const std::string& alias) {
    RunObjects run;
    ipdr::exporter::RunLock lock;
    std::set<std::string> finished;
    if (!ipdr::exporter::checkAlias(alias) || !startRun(&lock, &finished)) return errorExit(run);
    if (!capabilityFileReadable()) return errorExit(run);
    run.capability = readCapabilityFile(run.list, ipdr::exporter::capabilityFileURL().c_str());
    if (!run.capability) return failStep(run);
    const bool known = ipdr::exporter::advertises(run.capability, alias);
    if (!known && finished.count(alias)) return 0;
    // The group's folder goes whole: it is the exporter's own, with nothing of another user's
    // in it; otherwise nothing changes.
    const std::string folder = ipdr::exporter::groupDirectory(alias);
    const FolderCheck checked = ipdr::exporter::checkOwnFolder(folder, false);
    if (checked == FolderCheck::Refused ||
        (checked == FolderCheck::Own && !ipdr::exporter::ownFoldersBelow(folder))) {
        return errorExit(run);
    }
    if (removeGroup(run.capability, alias.c_str(), run.list) != 0) {
        if (!known) {
            std::fprintf(stderr, "[VN-IPDR-FTP] No subscription group %s to remove\n",
                         alias.c_str());
        }
        return errorExit(run);
    }
    return 0;
}

// Adds the group to the capability file in memory and on disk, noting for `undo` that it is
// named and the folder it made; 0 or 1 as createGroup.
int addNamedGroup(CapabilityFile* file, const std::string& alias, ListErrorNode* list,
                  ipdr::exporter::GroupUndo* undo) {
    const std::string advertised = ipdr::exporter::groupDirectory(alias);
    const bool folderThere = !missing(advertised);
    if (createGroup(file, alias.c_str(), list) != 0) return 1;
    undo->named();
    if (!folderThere && !missing(advertised)) undo->madeFolder(advertised);
    return 0;
}

// Steps 2 and 3 of an export: the capability file read (or made) and the group found
// (or added); `undo` learns when the group is named. nullptr after the failure was reported.
SubscriptionGroup* findOrAddGroup(RunObjects& run, const Settings& settings,
                                  ipdr::exporter::GroupUndo* undo) {
    if (!capabilityFileReadable()) return nullptr;
    const std::string url = ipdr::exporter::capabilityFileURL();
    run.capability = readCapabilityFile(run.list, url.c_str());
    if (!run.capability) {
        printLastError(run.list);
        // Only a missing file is made anew; an existing file that cannot be read is left
        // alone, since a new one would drop the other groups.
        if (!missing(ipdr::exporter::capabilityFilePath())) return nullptr;
        std::printf("create new capability file for group id=%s\n", settings.alias.c_str());
        CapabilityFile* fresh = newCapabilityFile(run.list);
        if (!fresh) return nullptr;
        run.capability = fresh;
        if (addNamedGroup(fresh, settings.alias, run.list, undo) != 0) return nullptr;
        CapabilityFile* read = readCapabilityFile(run.list, url.c_str());
        if (!read) {
            printLastError(run.list);
            return nullptr;
        }
        freeCapabilityFile(fresh);
        run.capability = read;
    }
    SubscriptionGroup* group = nullptr;
    if (getGroup(run.list, run.capability, settings.alias.c_str(), &group) == 0) {
        std::printf("found Group id[%s]\n", group->groupId->c_str());
        undo->named();
        return group;
    }
    std::printf("add new group[%s]\n", settings.alias.c_str());
    // A group that could not be written to the capability file is not filed into.
    if (addNamedGroup(run.capability, settings.alias, run.list, undo) != 0) return nullptr;
    if (getGroup(run.list, run.capability, settings.alias.c_str(), &group) != 0) {
        printLastError(run.list);
        return nullptr;
    }
    std::printf("found Group id[%s]\n", group->groupId->c_str());
    return group;
}

// Step 4: the range file made for a group's first export; false after reporting.
bool makeRangeFile(RunObjects& run, const SubscriptionGroup* group, const std::string& path) {
    std::printf("%s\n", path.c_str());
    if (!missing(path)) return true;
    std::string zero;
    if (getSequenceBasedOnPolicy(run.list, group, 0, &zero) != 0) {
        printLastError(run.list);
        return false;
    }
    std::printf("SequenceBasedOnPolicy=%s\n", zero.c_str());
    if (!ipdr::detail::replaceFileAtomically(path, zero + "-" + zero + "\n")) {
        std::printf("Create range file failed.");
        return false;
    }
    std::printf("Create range file successful");
    return true;
}

// Step 7: the location of the control file to file into. A control file found closed or
// full (a run stopped inside its rotation) is finished first and the next one is used. The
// oldest control files that a failed rotation left beyond the ten kept are deleted; when
// that fails again (*trimmed becomes false) the document is still filed, and the next run
// tries once more.
bool currentControlFile(RunObjects& run, SubscriptionGroup* group, const std::string& rangePath,
                        std::string* location, bool* trimmed) {
    // More closed files in a row than a group keeps (ten) cannot come from stopped runs.
    constexpr int kMaxFinished = 11;
    for (int finished = 0;; ++finished) {
        std::string lastText;
        if (getLastSequenceNbr(run.list, rangePath.c_str(), &lastText) != 0) return false;
        // A run stopped after deleting the oldest control file and before moving the
        // range's first number on left the range naming a deleted file: that step is
        // finished first (it leaves the last number as it is).
        if (*trimmed &&
            !ipdr::exporter::trimControlFiles(run.list, group, rangePath,
                                              ipdr::ftp::sequenceValue(lastText), false)) {
            *trimmed = false;
        }
        std::string name;
        if (getControlFileName(run.list, group, &name, ipdr::ftp::sequenceValue(lastText)) != 0) {
            return false;
        }
        *location = *group->localDirectory + "/" + name;
        if (finished == kMaxFinished) return true;
        int32_t documents = 0;
        int32_t versions = 0;
        if (!ipdr::detail::countControlFileLines(*location, &documents, &versions)) {
            return true;  // not there yet
        }
        if (versions < 2 && documents < MAX_DOC_NUM) return true;
        ControlFile probe;
        probe.location = *location;
        probe.versionCount = versions;
        if (!ipdr::exporter::closeControlFile(run.list, &probe, group, false)) return false;
    }
}

// The document name is new to the group: no control file lists it and no file has it, so
// filing it never overwrites a document or lists one twice.
bool documentNameIsNew(const std::string& documentPath, const std::set<std::string>& listed) {
    if (listed.count(documentPath)) {
        std::fprintf(stderr, "[VN-IPDR-FTP] Document %s is already listed in a control file\n",
                     documentPath.c_str());
        return false;
    }
    struct stat info {};
    if (::lstat(documentPath.c_str(), &info) == 0) {
        std::fprintf(stderr, "[VN-IPDR-FTP] Document %s already exists\n", documentPath.c_str());
        return false;
    }
    return true;
}

// Step 8: the document written under its temporary name and published under its own.
bool writeDocument(const Settings& settings, ipdr::exporter::PendingDocument* document) {
    if (!document->create(settings.documentPath)) {
        std::fprintf(stderr, "document %s cannot be created: %s\n", settings.documentPath.c_str(),
                     std::strerror(errno));
        return false;
    }
    const char* temporary = document->temporaryPath().c_str();
    int written = -1;
    if (settings.encoding == 0 || settings.encoding == 1) {
        const char* inputs[] = {settings.inputPath.c_str(), nullptr};
        written = writeIPDRDocument(settings.encoding, inputs, temporary);
    } else {
        written = copyFile(settings.inputPath.c_str(), temporary);
    }
    if (written != 0) return false;
    if (!document->publish()) {
        std::fprintf(stderr, "document %s cannot be published: %s\n", settings.documentPath.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// The folders a filing writes in, outermost first: the group's folder beside the capability
// file (when its files go elsewhere), the group's folder, its report folders and the folders
// of the document.
std::vector<std::string> filingFolders(const Settings& settings,
                                       const std::string& reportDirectory) {
    std::vector<std::string> folders;
    const std::string advertised = ipdr::exporter::groupDirectory(settings.alias);
    if (advertised != settings.controlPath) folders.push_back(advertised);
    folders.push_back(settings.controlPath);
    std::vector<std::string> below = {settings.controlPath + "/report", reportDirectory};
    for (const std::string& folder :
         ipdr::exporter::documentFolders(settings.controlPath, settings.documentName)) {
        below.push_back(folder);
    }
    for (const std::string& folder : below) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

// The group's folder is none of the exporter's fixed folders, whose files its own would mix
// with; false after printing.
bool groupFolderApart(const std::string& folder) {
    for (const std::string& fixed :
         {ipdr::exporter::capabilityFolder(), ipdr::exporter::workFolder()}) {
        if (ipdr::exporter::sameFolder(folder, fixed)) {
            std::fprintf(stderr, "[VN-IPDR-FTP] Folder %s is the folder %s: refused\n",
                         folder.c_str(), fixed.c_str());
            return false;
        }
    }
    return true;
}

// Before anything changes: every folder of the filing that is there is the exporter's own.
bool filingFoldersOwn(const std::vector<std::string>& folders, const Settings& settings) {
    for (const std::string& folder : folders) {
        if (ipdr::exporter::checkOwnFolder(folder, false) == FolderCheck::Refused) return false;
    }
    return groupFolderApart(settings.controlPath);
}

// Step 1: the group's folder and its report folders are made where they are missing (a
// folder that cannot be made shows in the step that needs it), each checked as it is made;
// false after printing when one is refused.
bool makeReportFolders(const Settings& settings, const std::string& reportDirectory,
                       ipdr::exporter::GroupUndo* undo) {
    for (const std::string& folder :
         {settings.controlPath, settings.controlPath + "/report", reportDirectory}) {
        const bool there = !missing(folder);
        const FolderCheck checked = ipdr::exporter::checkOwnFolder(folder, true);
        if (checked == FolderCheck::Refused) return false;
        if (checked == FolderCheck::Own && !there) undo->madeFolder(folder);
    }
    return groupFolderApart(settings.controlPath);
}

int exportRun(const Settings& settings) {
    RunObjects run;
    if (!ipdr::exporter::checkAlias(settings.alias) || !checkExportOptions(settings) ||
        !ipdr::exporter::checkDocumentName(settings.documentName, settings.alias)) {
        return errorExit(run);
    }
    ipdr::exporter::RunLock lock;
    if (!startRun(&lock)) return errorExit(run);
    const std::string reportDirectory =
        settings.controlPath + reportSubdirectory(settings.encoding);
    if (!filingFoldersOwn(filingFolders(settings, reportDirectory), settings)) {
        return errorExit(run);
    }
    // The folders this run makes go again unless the capability file names the group.
    ipdr::exporter::GroupUndo undo(settings.alias);

    // 1. The report directory of the encoding.
    if (!isDirectory(reportDirectory)) {
        std::printf("Files is not exist! Create related files...");
    }
    if (!makeReportFolders(settings, reportDirectory, &undo)) return errorExit(run);

    // 2. and 3. The capability file and the group.
    SubscriptionGroup* group = findOrAddGroup(run, settings, &undo);
    if (!group) return errorExit(run);
    // A group changed by hand may name its control files otherwise than a new one.
    if (ipdr::exporter::documentNamesOwnFile(settings.documentName, group)) return errorExit(run);
    if (!ipdr::exporter::ownFilesAreFiles(settings.controlPath, group)) return errorExit(run);

    // 4. The range file.
    const std::string rangeFile = settings.controlPath + "/" + settings.alias + "-range-file";
    if (!makeRangeFile(run, group, rangeFile)) return errorExit(run);

    // 5. The group's local directory is the control path.
    if (setControlFileDirectoryURL(run.list, group, settings.controlPath.c_str()) != 0) {
        return failStep(run);
    }
    // What killed runs left in the group's folder goes before anything is filed there.
    ipdr::exporter::removeLeftovers(settings.controlPath, group);
    if (!documentNameIsNew(settings.documentPath,
                           ipdr::exporter::listedDocuments(settings.controlPath, group))) {
        return errorExit(run);
    }

    // 6. The range location and the last sequence number.
    std::string rangeName;
    if (getRangeFileName(run.list, group, &rangeName) != 0) return failStep(run);
    const std::string rangeLocation = *group->localDirectory + "/" + rangeName;
    std::printf("rangeFileLocation=%s\n", rangeLocation.c_str());
    std::string lastText;
    if (getLastSequenceNbr(run.list, rangeLocation.c_str(), &lastText) != 0) return failStep(run);

    // 7. The current control file.
    std::string controlLocation;
    bool trimmed = true;
    if (!currentControlFile(run, group, rangeLocation, &controlLocation, &trimmed)) {
        return failStep(run);
    }
    std::printf("controlFileLocation=%s\n", controlLocation.c_str());
    run.controlFile = controlFileFromLocation(run.list, controlLocation.c_str());
    if (!run.controlFile) return failStep(run);

    // 8. The document; whatever of it is still unlisted when the run ends is removed again.
    ipdr::exporter::PendingDocument document;
    if (!writeDocument(settings, &document)) {
        std::fprintf(stderr, "WriteFTP failed!\n");
        return errorExit(run);
    }

    // 9. The document joins the control file, which begins with its "Version 3" line.
    if (missing(controlLocation)) {
        if (writeStart(run.list, run.controlFile) != 0) {
            std::fprintf(stderr, "writeStart failed!\n");
            return errorExit(run);
        }
    }
    if (addDocName(run.list, run.controlFile, settings.documentPath.c_str()) != 0) {
        std::fprintf(stderr, "addDocName failed!\n");
        return errorExit(run);
    }
    const bool tidy = document.keep();
    if (!tidy) {
        std::fprintf(stderr,
                     "[VN-IPDR-FTP] The temporary name of %s cannot be removed (%s); the next "
                     "run removes it\n",
                     settings.documentPath.c_str(), std::strerror(errno));
    }

    // 10. The rotation; a step of it that fails is finished by the next run.
    if (!trimmed) printLastError(run.list);
    if (!ipdr::exporter::rotateAfterFiling(run.controlFile, group) || !trimmed) {
        std::fprintf(stderr,
                     "[VN-IPDR-FTP] The rotation of the control files did not finish; the next "
                     "run finishes it\n");
        return errorExit(run);
    }
    return tidy ? 0 : errorExit(run);
}

}  // namespace

int exporterMain(int argc, char* argv[]) {
    Settings settings;
    int option;
    while ((option = ::getopt(argc, argv, kOptions)) != -1) {
        switch (option) {
            case 'a':
                settings.alias = optarg;
                std::printf("[VN-IPDR-FTP] Set alias name to %s\n", settings.alias.c_str());
                break;
            case 'c':
                settings.controlFolder = optarg;
                settings.hasControlPath = true;
                settleGroupPaths(&settings);
                settings.printedControlPath = settings.controlPath;
                std::printf("[VN-IPDR-FTP] Set control file location to %s\n",
                            settings.controlPath.c_str());
                break;
            case 'd':
                settings.documentName = optarg;
                settings.hasDocument = true;
                settleGroupPaths(&settings);
                settings.printedDocumentPath = settings.documentPath;
                std::printf("[VN-IPDR-FTP] Set document name to %s\n",
                            settings.documentPath.c_str());
                break;
            case 'e':
                if (!encodingValue(optarg, &settings.encoding)) {
                    std::fprintf(stderr,
                                 "[VN-IPDR-FTP] Invalid encoding type[%s]: 0 XDR, 1 XML, 2 CSV "
                                 "or 3 JSON\n",
                                 optarg);
                    RunObjects run;
                    return errorExit(run);
                }
                std::printf("[VN-IPDR-FTP] Set encoding type to %d\n", settings.encoding);
                break;
            case 'f':
                settings.capabilityPath = optarg;
                std::printf("[VN-IPDR-FTP] Set capability file to %s\n", optarg);
                break;
            case 'i':
                settings.inputPath = optarg;
                settings.hasInput = true;
                std::printf("[VN-IPDR-FTP] Set path of input data to %s\n",
                            settings.inputPath.c_str());
                break;
            case 'h':
                std::printf("%s\n", kHelp);
                break;
            case 'r':
                settings.alias = optarg;
                std::printf("[VN-IPDR-FTP] Remove sub Group id[%s]\n", settings.alias.c_str());
                return removeRun(settings.alias);
            default: {
                std::printf("%s", kAskForParameters);
                RunObjects run;
                return errorExit(run);
            }
        }
    }
    if (argc == kExportArgumentCount) {
        reportSettledPaths(&settings);
        return exportRun(settings);
    }
    RunObjects run;
    if (argc == 1) std::printf("%s", kAskForParameters);
    return errorExit(run);
}
