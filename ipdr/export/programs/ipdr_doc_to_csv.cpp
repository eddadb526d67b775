// ipdr_doc_to_csv: turns an IPDR document back into one input data file per service type.
#include <cstdio>
#include <string>

#include "ipdr/export/doc_to_csv.h"

int main(int argc, char** argv) {
    IPDRCommonParameters* context = newIPDRCommonParameters();
    if (!context) return 1;
    int errorCode = 0;
    int schemaValidation = 0;
    int outputDirectoryFlag = 0;
    std::string outputDirectory;
    // The || keeps the command line from being parsed when the set-up fails, and either failure
    // leaves its code in errorCode for the message below.
    if (populateReadIPDRCommonParam(context, &errorCode) != 0 ||
        parseReadCommandLine(argc, argv, &schemaValidation, &outputDirectoryFlag, &outputDirectory,
                             context, &errorCode) != 0) {
        std::string message;
        getErrorMessage(message, &errorCode);
        std::printf("\nerror %d: %s\n", errorCode, message.c_str());
        freeIPDRCommonParameters(context);
        return 1;
    }
    // Both values are taken out before the context is released; the path is copied into a
    // std::string because readIPDRDocument needs it afterwards.
    const int docType = context->DocType;
    const std::string documentPath = context->DocPath;
    freeIPDRCommonParameters(context);
    int rc =
        readIPDRDocument(docType, documentPath.c_str(), outputDirectory.c_str(), schemaValidation);
    // Any nonzero result becomes exit status 1.
    return rc == 0 ? 0 : 1;
}
