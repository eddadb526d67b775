// Writing the records of the input files: mode choice and the simple mode.
#include "input_files.h"
#include "ipdr/export/document_writer.h"
#include "ipdr/export/writer_modes.h"

// Picks one of four ways to write the records of the input files and carries out the simple one
// itself. The switches roundRobin and recordCount decide the mode, and the chosen function answers
// with a number. A 1 goes to errorHandler and the call still returns 0, while a 2 goes to
// exceptionHandler and is returned to the caller. The simple mode loads the input files first and
// then passes them all to writeAllLines.
int printRecords(ListString* recordTexts, int maxLineCount, int fileCount, int roundRobin,
                 int recordCount, IPDRCommonParameters* context,
                 ListServiceDefinitionURI* serviceDefinitionURIs, int* errorCode) {
    if (!errorCode) return 2;
    if (!context) {
        *errorCode = 20;
        return 2;
    }
    int rc;
    // Holds the name of the function that ran, so that the handlers below are told which mode the
    // result came from.
    const char* mode;
    if (roundRobin && recordCount) {
        mode = "loadAndRoundRobinProcessing";
        rc = loadAndRoundRobinProcessing(recordTexts, maxLineCount, fileCount, recordCount, context,
                                         serviceDefinitionURIs, errorCode);
    } else if (roundRobin) {
        mode = "roundRobinProcessing";
        rc = roundRobinProcessing(recordTexts, maxLineCount, fileCount, context,
                                  serviceDefinitionURIs, errorCode);
    } else if (recordCount) {
        mode = "loadProcessing";
        rc = loadProcessing(recordTexts, fileCount, recordCount, context, serviceDefinitionURIs,
                            errorCode);
    } else {
        mode = "simpleProcessing";
        rc = simpleProcessing(recordTexts, fileCount, context, serviceDefinitionURIs, errorCode);
    }
    if (rc == 1) errorHandler(context, errorCode, mode);
    if (rc == 2) {
        exceptionHandler(context, errorCode, mode);
        return 2;
    }
    return 0;
}

int simpleProcessing(ListString* recordTexts, int fileCount, IPDRCommonParameters* context,
                     ListServiceDefinitionURI* serviceDefinitionURIs, int* errorCode) {
    if (!errorCode) return 2;
    if (!recordTexts || !context || !serviceDefinitionURIs) {
        *errorCode = 20;
        return 2;
    }
    // The vector owns the loaded files, so they are released on each way out, after writeAllLines
    // is done with them.
    std::vector<std::unique_ptr<ipdr::detail::InputFile>> files;
    if (ipdr::detail::loadInputFiles(recordTexts, fileCount, context, serviceDefinitionURIs, false,
                                     &files, errorCode) != 0)
        return 2;
    return ipdr::detail::writeAllLines(files, context, errorCode);
}
