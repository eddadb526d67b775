// Input-data document writer: turns input data files into one IPDR document (XDR or XML).
#pragma once

#include "ipdr/context.h"
#include "ipdr/records.h"

// The IPDR namespace: the default namespace of every document the writer makes.
inline constexpr const char* IPDR_NAMESPACE_URI = "http://www.ipdr.org/namespaces/ipdr";
// Recorder information written into the document header.
inline constexpr const char* IPDR_RECORDER_INFO = "Varnholt-IPDRDoc";

// Writes one IPDR document at `documentPath` from the input data files listed in
// `inputPaths` (ended by a null entry). `docType`: 0 XDR, 1 XML, any other value XDR.
// Returns 0 when the document was written, flushed and closed completely, 2 otherwise;
// a failed document is removed so that no caller can list it.
int writeIPDRDocument(int docType, const char* const* inputPaths, const char* documentPath);

// Prepares a context for writing: UNWRITEABLE, XDR, descriptorCount 1, a descriptor table of
// 9 buckets, ipdrRecordCount 1, empty lists. 0; 2 with code 20 without a context.
int populateWriteIPDRCommonParam(IPDRCommonParameters* context, int* errorCode);

// Reads input files 1 to fileCount of `inputPaths` (whole files, as they are on disk): word 1
// to `serviceDefinitionURIs`, word 2 to `nameSpaces`, the record text to `recordTexts`, and the
// field count of word 3 for the file's record lines. 0; 1 with code 14 when a file cannot be
// opened (later files are not read); 2 with 20, 61, 82 (a header word, the field count or the
// number of files over its limit) or 66 (a malformed namespace word, a zero byte).
int readFileContents(ListString** recordTexts, ListString* inputPaths, int fileCount,
                     ListServiceDefinitionURI** serviceDefinitionURIs,
                     ListNameSpaceInfo** nameSpaces, int* errorCode);

// Raises *maxLineCount to the largest number of LF characters of the first fileCount record
// texts. 0; 2 with code 20 for an empty list.
int findMaxLength(ListString* recordTexts, int fileCount, int* maxLineCount, int* errorCode);

// Writes the records in the mode that the two selectors choose (round robin and/or a record
// count; both 0: the simple mode). 0 (warnings recorded under the mode's name), or 2.
int printRecords(ListString* recordTexts, int maxLineCount, int fileCount, int roundRobin,
                 int recordCount, IPDRCommonParameters* context,
                 ListServiceDefinitionURI* serviceDefinitionURIs, int* errorCode);

// Writes every record line of every input file in order. 0, or 2 with the code.
int simpleProcessing(ListString* recordTexts, int fileCount, IPDRCommonParameters* context,
                     ListServiceDefinitionURI* serviceDefinitionURIs, int* errorCode);
