// Writer modes (round robin, load, both), the scalar-only record parser and the writer's
// own command line.
#pragma once

#include <string_view>

#include "ipdr/context.h"
#include "ipdr/records.h"

// Passes over the files, one line of each file with a line left per pass, until the pass in
// which some file gave its maxLineCount-th line (or a pass that finds no line). 0, or 2.
int roundRobinProcessing(ListString* recordTexts, int maxLineCount, int fileCount,
                         IPDRCommonParameters* context,
                         ListServiceDefinitionURI* serviceDefinitionURIs, int* errorCode);

// Writes the files' lines in file order, starting again with file 1, until recordCount
// records are written. 0, or 2 (138 when no file holds a line).
int loadProcessing(ListString* recordTexts, int fileCount, int recordCount,
                   IPDRCommonParameters* context, ListServiceDefinitionURI* serviceDefinitionURIs,
                   int* errorCode);

// Round-robin passes, starting over after the longest file is done, until recordCount
// records are written. 0, or 2 (138 when no file holds a line).
int loadAndRoundRobinProcessing(ListString* recordTexts, int maxLineCount, int fileCount,
                                int recordCount, IPDRCommonParameters* context,
                                ListServiceDefinitionURI* serviceDefinitionURIs, int* errorCode);

// The scalar-only record parser: every "," separates, every attribute is one value.
// 0, or 2 with the code (20, 61, 82, or that of createFNFData or writeIPDR).
int writeScalarRecords(const char* recordLine, IPDRCommonParameters* context, FNFType* serviceType,
                       ListNameSpaceInfo* nameSpaces, int* errorCode);
// As writeScalarRecords, for a line that is not NUL-terminated.
int writeScalarRecordLine(std::string_view recordLine, IPDRCommonParameters* context,
                          FNFType* serviceType, ListNameSpaceInfo* nameSpaces, int* errorCode);

// Parses the writer's command line: -doctype XDR|XML, -outfile name, -recordcount n,
// -roundrobin and the input files (readable files ending in ".csv"). Sets the context's
// DocType, DocPath and StreamHandle (the output opened "w+"). 0, or 2 with 20, 61, 83 (bad
// record count), 84 (an argument not understood, no arguments, no -doctype; usage printed),
// 85 (no output name or one beginning with "-"), 34 (output cannot be opened).
int parseWriteCommandLine(int argc, char** argv, int* inputFileCount, int* roundRobin,
                          int* recordCount, ListString** inputFiles, IPDRCommonParameters* context,
                          int* errorCode);

// Prints the usage line of the writer's command line.
void printWriteUsage();

namespace ipdr::detail {

// The writer's run after the set-up of the context and its open document: reads the inputs,
// loads the schemas, writes header, records (in the mode of the two selectors) and document
// end, then closes the document and checks the close. On failure the exception record is
// printed, the document removed and the result is 2; the context is released either way.
int writeDocumentFromInputs(IPDRCommonParameters* context, ListString* inputPaths, int fileCount,
                            int roundRobin, int recordCount, const char* documentPath);
// Records the failure under the label, prints the exception record, closes and removes the
// document and releases the context. Always 2.
int failRun(IPDRCommonParameters* context, int errorCode, const char* label,
            const char* documentPath);

}  // namespace ipdr::detail
