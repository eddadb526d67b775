// ipdr_doc_writer: writes one IPDR document from input data files in the writer's modes.
#include <cstdio>
#include <string>

#include "ipdr/export/document_writer.h"
#include "ipdr/export/writer_modes.h"

int main(int argc, char** argv) {
    IPDRCommonParameters* context = newIPDRCommonParameters();
    if (!context) return 1;
    int errorCode = 0;
    int inputCount = 0;
    int roundRobin = 0;
    int recordCount = 0;
    ListString* inputs = nullptr;
    if (populateWriteIPDRCommonParam(context, &errorCode) != 0 ||
        parseWriteCommandLine(argc, argv, &inputCount, &roundRobin, &recordCount, &inputs, context,
                              &errorCode) != 0) {
        std::string message;
        getErrorMessage(message, &errorCode);
        std::printf("\nerror %d: %s\n", errorCode, message.c_str());
        // Parsing can fail after some input files were already collected, so the list may exist
        // here and is released when it does.
        if (inputs) freeListString(&inputs);
        freeIPDRCommonParameters(context);
        return 1;
    }
    // Copied because writeDocumentFromInputs releases the context whether it succeeds or not, and
    // the path is printed afterwards. For the same reason nothing below may touch or free the
    // context.
    const std::string documentPath = context->DocPath;
    int rc = ipdr::detail::writeDocumentFromInputs(context, inputs, inputCount, roundRobin,
                                                   recordCount, documentPath.c_str());
    // The input list remains this function's to release, on success and failure alike.
    if (inputs) freeListString(&inputs);
    if (rc == 0) std::printf("\n%s written\n", documentPath.c_str());
    return rc == 0 ? 0 : 1;
}
