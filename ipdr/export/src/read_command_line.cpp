// The document-to-CSV reader's command line: document, document type, output directory.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "ipdr/conversions.h"
#include "ipdr/export/doc_to_csv.h"

namespace {

// Options and document types are compared in capitals, so "-doctype xml" and "-DOCTYPE XML" read
// the same; file and directory names keep their case.
std::string upper(const char* text) {
    std::string out;
    convToUpperCase(text, &out);
    return out;
}

// The type is checked before opening, so a directory or FIFO is turned down without an open; the
// trial open then shows that this process may read the file.
bool isReadableFile(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    std::fclose(file);
    return true;
}

}  // namespace

void printReadUsage() {
    std::printf(
        "\nCorrect Input String is: Infile.xdr -doctype XDR <-schemavalidation> -outFiledir "
        "<-output directory>");
}

// Returns 0, or 2 with *errorCode 20 (null argument), 85 (output directory beginning with '-') or
// 84 (anything else not understood). On failure the outputs may already be partly set.
int parseReadCommandLine(int argc, char** argv, int* schemaValidation, int* outputDirectoryFlag,
                         std::string* outputDirectory, IPDRCommonParameters* context,
                         int* errorCode) {
    if (!errorCode) return 2;
    if (!argv || !schemaValidation || !outputDirectoryFlag || !outputDirectory || !context) {
        *errorCode = 20;
        return 2;
    }
    bool understood = argc >= 2;
    bool haveDocument = false;
    for (int i = 1; i < argc && understood; ++i) {
        std::string option = upper(argv[i]);
        bool hasValue = i + 1 < argc;
        // "-DOCTYPE" without XDR or XML after it matches no option branch, so it is tried as a
        // document name and otherwise ends the scan.
        if (option == "-SCHEMAVALIDATION") {
            *schemaValidation = 1;
        } else if (option == "-DOCTYPE" && hasValue &&
                   (upper(argv[i + 1]) == "XDR" || upper(argv[i + 1]) == "XML")) {
            context->DocType = upper(argv[++i]) == "XML" ? 1 : 0;
        } else if (option == "-OUTFILEDIR") {
            *outputDirectoryFlag = 1;
            // As the last argument, the option sets its flag and leaves *outputDirectory as the
            // caller had it.
            if (hasValue) {
                if (argv[i + 1][0] == '-') {
                    std::printf("IPDR_MISSING_OR_INVALID_OUTFILE");
                    *errorCode = 85;
                    return 2;
                }
                *outputDirectory = argv[++i];
            }
        } else if (!haveDocument && isReadableFile(argv[i])) {
            // The one argument that is neither an option nor its value names the document.
            context->DocPath = argv[i];
            // The context holds one stream: one left from before is closed before its handle is
            // overwritten, and the new one stays open after a successful return.
            if (context->StreamHandle) std::fclose(context->StreamHandle);
            context->StreamHandle = std::fopen(argv[i], "r");
            haveDocument = context->StreamHandle != nullptr;
            understood = haveDocument;
        } else {
            understood = false;
        }
    }
    if (!understood || !haveDocument) {
        std::printf("\nIPDR_MISSING_OR_INVALID_COMMANDLINE_PARAMS");
        printReadUsage();
        *errorCode = 84;
        return 2;
    }
    return 0;
}
