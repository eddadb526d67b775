// Writer modes over several input files: round robin, load, and load in round robin.
#include <cstdio>

#include "input_files.h"
#include "ipdr/export/writer_modes.h"

namespace {

using ipdr::detail::InputFile;
using ipdr::detail::LineParser;
using Files = std::vector<std::unique_ptr<InputFile>>;

// Code for a mode that has no line to write ("Input File contains no Data").
constexpr int kNoData = 138;

int missing(int* errorCode) {
    *errorCode = 20;
    return 2;
}

bool anyFileHasText(const Files& files) {
    for (const auto& file : files)
        if (!file->text.empty()) return true;
    return false;
}

// Loads the input files of a load mode; 2 with 138 when records are asked for and no file
// holds a line, so the mode cannot loop forever.
int loadRecordFiles(ListString* recordTexts, int fileCount, int recordCount,
                    IPDRCommonParameters* context, ListServiceDefinitionURI* serviceDefinitionURIs,
                    bool printFailures, Files* files, int* errorCode) {
    if (ipdr::detail::loadInputFiles(recordTexts, fileCount, context, serviceDefinitionURIs,
                                     printFailures, files, errorCode) != 0)
        return 2;
    if (recordCount > 0 && !anyFileHasText(*files)) {
        std::fprintf(stderr, "no input data file holds a record line\n");
        *errorCode = kNoData;
        return 2;
    }
    return 0;
}

// One round-robin pass: a line of every file that has one left, while `limit` allows
// (negative: no limit). Sets *tookLine when any line was taken, *longestDone when some file
// gave its maxLineCount-th line.
int roundRobinPass(Files& files, int maxLineCount, int limit, IPDRCommonParameters* context,
                   int* written, bool printFailure, bool* tookLine, bool* longestDone,
                   int* errorCode) {
    for (auto& file : files) {
        if (!file->hasLine()) continue;
        std::string_view line = file->nextLine();
        ++file->taken;
        *tookLine = true;
        if (file->taken == maxLineCount) *longestDone = true;
        if (limit >= 0 && *written >= limit) continue;  // taken, but no longer written
        if (ipdr::detail::writeInputLine(*file, line, LineParser::ScalarOnly, context, written,
                                         printFailure, errorCode) != 0)
            return 2;
    }
    return 0;
}

}  // namespace

int roundRobinProcessing(ListString* recordTexts, int maxLineCount, int fileCount,
                         IPDRCommonParameters* context,
                         ListServiceDefinitionURI* serviceDefinitionURIs, int* errorCode) {
    if (!errorCode) return 2;
    if (!recordTexts || !context || !serviceDefinitionURIs) return missing(errorCode);
    Files files;
    if (ipdr::detail::loadInputFiles(recordTexts, fileCount, context, serviceDefinitionURIs, false,
                                     &files, errorCode) != 0)
        return 2;
    int written = 0;
    for (;;) {
        bool tookLine = false;
        bool longestDone = false;
        if (roundRobinPass(files, maxLineCount, -1, context, &written, false, &tookLine,
                           &longestDone, errorCode) != 0)
            return 2;
        // A pass without a line ends the mode too: the files are used up.
        if (longestDone || !tookLine) return 0;
    }
}

int loadProcessing(ListString* recordTexts, int fileCount, int recordCount,
                   IPDRCommonParameters* context, ListServiceDefinitionURI* serviceDefinitionURIs,
                   int* errorCode) {
    if (!errorCode) return 2;
    if (!recordTexts || !context || !serviceDefinitionURIs) return missing(errorCode);
    Files files;
    if (loadRecordFiles(recordTexts, fileCount, recordCount, context, serviceDefinitionURIs, false,
                        &files, errorCode) != 0)
        return 2;
    int written = 0;
    while (written < recordCount) {
        for (auto& file : files) {
            file->rewind();
            while (file->hasLine() && written < recordCount) {
                std::string_view line = file->nextLine();
                if (ipdr::detail::writeInputLine(*file, line, LineParser::ScalarOnly, context,
                                                 &written, false, errorCode) != 0)
                    return 2;
                std::fflush(context->StreamHandle);
            }
            if (written >= recordCount) break;
        }
    }
    return 0;
}

int loadAndRoundRobinProcessing(ListString* recordTexts, int maxLineCount, int fileCount,
                                int recordCount, IPDRCommonParameters* context,
                                ListServiceDefinitionURI* serviceDefinitionURIs, int* errorCode) {
    if (!errorCode) return 2;
    if (!recordTexts || !context || !serviceDefinitionURIs) return missing(errorCode);
    Files files;
    if (loadRecordFiles(recordTexts, fileCount, recordCount, context, serviceDefinitionURIs, true,
                        &files, errorCode) != 0)
        return 2;
    int written = 0;
    while (written < recordCount) {
        bool tookLine = false;
        bool longestDone = false;
        if (roundRobinPass(files, maxLineCount, recordCount, context, &written, true, &tookLine,
                           &longestDone, errorCode) != 0)
            return 2;
        if (longestDone || !tookLine) {
            for (auto& file : files) {
                file->rewind();
                file->taken = 0;
            }
        }
    }
    return 0;
}
