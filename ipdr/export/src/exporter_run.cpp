// The exporter run: the command line, then either filing one document for a group or
// removing a group.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "control_file_lines.h"
#include "exporter_paths.h"
#include "exporter_rotation.h"
#include "ipdr/export/document_writer.h"
#include "ipdr/export/exporter.h"

namespace {

constexpr const char* kOptions = "r:a:c:d:e:f:i:h";
constexpr const char* kAskForParameters = "[VN-IPDR-FTP]You need to input some parameters...";
constexpr const char* kHelp =
    "[VN-IPDR-FTP] You need to input parameters as specified below alphabetically...\n"
    "-a: Alias name.\n-c: Control files path.\n-d: Doc name.\n-e: Doc encoding type.\n"
    "-f: Path of capability file.\n-h: Help message.\n-i: Path of input data file.";
// Program name and six options with their values.
constexpr int kExportArgumentCount = 13;
constexpr int32_t kMaxAliasLength = 31;

// What the command line set.
struct Settings {
    std::string alias;
    std::string controlPath;
    std::string documentPath;
    std::string documentName;  // the text given with "-d"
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

// The decimal number of a text as atoi reads it, kept within 32 bits.
int32_t decimalValue(const char* text) {
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// An alias names a folder and files: 1 to 31 letters, digits, '.', '_' or '-', and
// neither "." nor "..".
bool validAlias(std::string_view alias) {
    if (alias.empty() || alias.size() > kMaxAliasLength || alias == "." || alias == "..") {
        return false;
    }
    for (char c : alias) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

// A document name stays inside the group's folder (no ".." component) and fits on one
// line of a control file.
bool validDocumentName(std::string_view name) {
    if (name.find_first_of("\r\n") != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

bool checkAlias(const std::string& alias) {
    if (validAlias(alias)) return true;
    std::fprintf(stderr, "[VN-IPDR-FTP] Invalid alias name[%s]\n", alias.c_str());
    return false;
}

// "/tmp/ipdr" and "/var/tmp/ipdr" exist before anything is read or written there (after a
// reboot "/tmp" is empty). The working folder in the shared "/tmp" also holds the UUID
// generator's state, so it is private to the exporter's user.
void makeFixedFolders() {
    ipdr::detail::makeDirectories(ipdr::exporter::workFolder(), 0700);
    ipdr::detail::makeDirectories(ipdr::exporter::capabilityFolder(), 0775);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool missing(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// Flushes a document that another component wrote to the disk before it is listed.
bool syncDocument(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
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

// "-r": the group is removed from the capability file with its directory.
int removeRun(const std::string& alias) {
    RunObjects run;
    if (!checkAlias(alias)) return errorExit(run);
    makeFixedFolders();
    run.capability = readCapabilityFile(run.list, ipdr::exporter::capabilityFileURL().c_str());
    if (!run.capability) return failStep(run);
    if (removeGroup(run.capability, alias.c_str(), run.list) != 0) return errorExit(run);
    return 0;
}

// Steps 2 and 3 of an export: the capability file read (or made) and the group found
// (or added); nullptr after the failure was reported.
SubscriptionGroup* findOrAddGroup(RunObjects& run, const Settings& settings) {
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
        int created = createGroup(fresh, settings.alias.c_str(), run.list);
        freeCapabilityFile(fresh);
        if (created != 0) return nullptr;
        run.capability = readCapabilityFile(run.list, url.c_str());
        if (!run.capability) {
            printLastError(run.list);
            return nullptr;
        }
    }
    SubscriptionGroup* group = nullptr;
    if (getGroup(run.list, run.capability, settings.alias.c_str(), &group) == 0) {
        std::printf("found Group id[%s]\n", group->groupId->c_str());
        return group;
    }
    std::printf("add new group[%s]\n", settings.alias.c_str());
    // A group that could not be written to the capability file is not filed into.
    if (createGroup(run.capability, settings.alias.c_str(), run.list) != 0) return nullptr;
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
// full (a run stopped inside its rotation) is finished first and the next one is used.
bool currentControlFile(RunObjects& run, SubscriptionGroup* group, const std::string& rangePath,
                        std::string* location) {
    // More closed files in a row than a group keeps (ten) cannot come from stopped runs.
    constexpr int kMaxFinished = 11;
    for (int finished = 0;; ++finished) {
        std::string lastText;
        if (getLastSequenceNbr(run.list, rangePath.c_str(), &lastText) != 0) return false;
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
        if (!ipdr::exporter::finishControlFile(run.list, &probe, group, false)) return false;
    }
}

int exportRun(const Settings& settings) {
    RunObjects run;
    if (!checkAlias(settings.alias)) return errorExit(run);
    if (!validDocumentName(settings.documentName)) {
        std::fprintf(stderr, "[VN-IPDR-FTP] Invalid document name[%s]\n",
                     settings.documentName.c_str());
        return errorExit(run);
    }
    makeFixedFolders();

    // 1. The report directory of the encoding.
    const std::string reportDirectory =
        settings.controlPath + reportSubdirectory(settings.encoding);
    if (!isDirectory(reportDirectory)) {
        std::printf("Files is not exist! Create related files...");
        ::mkdir(settings.controlPath.c_str(), 0775);
        ::mkdir((settings.controlPath + "/report").c_str(), 0775);
        if (settings.encoding >= 0 && settings.encoding <= 3) {
            ::mkdir(reportDirectory.c_str(), 0775);
        }
    }

    // 2. and 3. The capability file and the group.
    SubscriptionGroup* group = findOrAddGroup(run, settings);
    if (!group) return errorExit(run);

    // 4. The range file.
    const std::string rangeFile = settings.controlPath + "/" + settings.alias + "-range-file";
    if (!makeRangeFile(run, group, rangeFile)) return errorExit(run);

    // 5. The group's local directory is the control path.
    if (setControlFileDirectoryURL(run.list, group, settings.controlPath.c_str()) != 0) {
        return failStep(run);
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
    if (!currentControlFile(run, group, rangeLocation, &controlLocation)) return failStep(run);
    std::printf("controlFileLocation=%s\n", controlLocation.c_str());
    run.controlFile = controlFileFromLocation(run.list, controlLocation.c_str());
    if (!run.controlFile) return failStep(run);

    // 8. The document.
    int written = -1;
    if (settings.encoding == 0 || settings.encoding == 1) {
        const char* inputs[] = {settings.hasInput ? settings.inputPath.c_str() : nullptr, nullptr};
        written = writeIPDRDocument(settings.encoding, inputs, settings.documentPath.c_str());
        if (written == 0 && !syncDocument(settings.documentPath)) written = -1;
    } else if (settings.encoding == 2 || settings.encoding == 3) {
        written = copyFile(settings.inputPath.c_str(), settings.documentPath.c_str());
    }
    // Any other encoding has no document to write, so nothing is listed for it.
    if (written != 0) {
        std::fprintf(stderr, "WriteFTP failed!\n");
        return errorExit(run);
    }

    // 9. The document joins the control file.
    if (missing(controlLocation)) writeStart(run.list, run.controlFile);
    if (addDocName(run.list, run.controlFile, settings.documentPath.c_str()) != 0) {
        std::fprintf(stderr, "addDocName failed!\n");
        return errorExit(run);
    }

    // 10. The rotation.
    rotateControlFile(run.controlFile, group);
    return 0;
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
                settings.controlPath = std::string(optarg) + settings.alias;
                std::printf("[VN-IPDR-FTP] Set control file location to %s\n",
                            settings.controlPath.c_str());
                break;
            case 'd':
                settings.documentName = optarg;
                settings.documentPath = settings.controlPath + optarg;
                std::printf("[VN-IPDR-FTP] Set document name to %s\n",
                            settings.documentPath.c_str());
                break;
            case 'e':
                settings.encoding = decimalValue(optarg);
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
    if (argc == kExportArgumentCount) return exportRun(settings);
    RunObjects run;
    if (argc == 1) std::printf("%s", kAskForParameters);
    return errorExit(run);
}
