// The document context: its life, the warning list, the fatal error and their printers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ipdr/context.h"

namespace {

// Lets a test leave early through a failed ASSERT and still release its context.
struct ContextDeleter {
    void operator()(IPDRCommonParameters* context) const { freeIPDRCommonParameters(context); }
};
using ContextPtr = std::unique_ptr<IPDRCommonParameters, ContextDeleter>;

ContextPtr makeContext() {
    return ContextPtr(newIPDRCommonParameters());
}

// Pins the starting state that the other tests build on: the schema, exception and document-end
// parts exist from the start, while the lists, the stream and the descriptor table do not.
TEST(Context, NewContextHasItsEmptyParts) {
    ContextPtr context = makeContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->DocType, XDR);
    EXPECT_EQ(context->DocState, WRITEABLE);
    EXPECT_EQ(context->StreamHandle, nullptr);
    EXPECT_EQ(context->DescriptorTable, nullptr);
    // ASSERT rather than EXPECT, because the next lines dereference the pointer; a failure has to
    // end the test here.
    ASSERT_NE(context->pSchema, nullptr);
    EXPECT_EQ(context->pSchema->lookupList, nullptr);
    EXPECT_EQ(context->pSchema->loaded, 0);
    ASSERT_NE(context->pExceptionStructure, nullptr);
    EXPECT_EQ(context->pExceptionStructure->errorSeverity, 0);
    ASSERT_NE(context->pDocEnd, nullptr);
    EXPECT_EQ(context->pDocEnd->count, 0);
    EXPECT_EQ(context->IPDRErrorList, nullptr);
    EXPECT_TRUE(context->version.empty());
    EXPECT_EQ(context->IPDRCount.ipdrRecordCount, 0);
    EXPECT_EQ(context->descriptorCount, 0);
}

TEST(Context, WarningsAreKeptInOrderWithTheirRecordCount) {
    ContextPtr context = makeContext();
    // The three cases differ on purpose. 20 and 86 have fixed messages; 500 falls in the parser
    // range, 200 plus the parser's code, and 300 has no text in expat, so its message ends after
    // "XML parser error: ". The null label has to be stored as "<null>".
    int codes[] = {20, 86, 500};
    const char* labels[] = {"validateHeader", nullptr, "writeIPDR"};
    for (int i = 0; i < 3; ++i) {
        // The count changes before each call, so the expected 10, 11 and 12 show that a warning
        // keeps the value current when it was recorded.
        context->IPDRCount.ipdrRecordCount = 10 + i;
        EXPECT_EQ(errorHandler(context.get(), &codes[i], labels[i]), 0);
    }
    EXPECT_EQ(countListIPDRError(context->IPDRErrorList), 3);
    const IPDRErrorNode* node = context->IPDRErrorList;
    EXPECT_EQ(node->errorCode, 20);
    EXPECT_EQ(node->errorMessage, "Input parameter passed as NULL");
    EXPECT_EQ(node->functionName, "validateHeader");
    EXPECT_EQ(node->recordCount, 10);
    EXPECT_EQ(node->IPDRCount.ipdrRecordCount, 10);
    EXPECT_EQ(node->errorSeverity, 1);
    EXPECT_EQ(node->next->functionName, "<null>");

    // The output is compared as one string, so line breaks, tabs and the numbering from 1 are part
    // of what is checked. Capturing must end before the comparison, or a failure report would be
    // captured too.
    testing::internal::CaptureStdout();
    printListIPDRError(context->IPDRErrorList);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "\n\nDisplaying Record 1\nError Code \t= 20\nError Message \t= Input parameter "
              "passed as NULL\nError Severity \t= 1\nFunction Name \t= validateHeader\nRecord "
              "Count \t= 10"
              "\n\nDisplaying Record 2\nError Code \t= 86\nError Message \t= For the given "
              "NameSpace ID, NameSpace URI is not equal to default\nError Severity \t= 1\n"
              "Function Name \t= <null>\nRecord Count \t= 11"
              "\n\nDisplaying Record 3\nError Code \t= 500\nError Message \t= XML parser error: "
              "\nError Severity \t= 1\nFunction Name \t= writeIPDR\nRecord Count \t= 12");
}

// In contrast to the warning list there is a single exception record, which each new failure
// overwrites.
TEST(Context, ExceptionHoldsTheLastFailure) {
    ContextPtr context = makeContext();
    // Printed before any failure: severity 0 and the function name "<null>" are the values of an
    // untouched record.
    testing::internal::CaptureStdout();
    printExceptionStructure(context->pExceptionStructure);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\npExceptionStructure->errorCode = 0\npExceptionStructure->errorMessage = "
              "\npExceptionStructure->errorSeverity = 0\npExceptionStructure->functionName = "
              "<null>\npExceptionStructure->recordCount = 0");

    int first = 13;
    int second = 86;
    // Different counts for the two failures show that the record count is replaced together with
    // the code and the function name.
    context->IPDRCount.ipdrRecordCount = 4;
    EXPECT_EQ(exceptionHandler(context.get(), &first, "validateHeader"), 0);
    context->IPDRCount.ipdrRecordCount = 5;
    EXPECT_EQ(exceptionHandler(context.get(), &second, "writeHeader"), 0);
    // A reference, not a copy: the later call with code 47 writes into the same structure, and the
    // length check below reads the new message through it.
    const ExceptionStructure& exception = *context->pExceptionStructure;
    EXPECT_EQ(exception.errorCode, 86);
    EXPECT_EQ(exception.functionName, "writeHeader");
    EXPECT_EQ(exception.errorSeverity, 2);
    EXPECT_EQ(exception.recordCount, 5);
    EXPECT_EQ(exception.IPDRCount.ipdrRecordCount, 5);
    // The long texts are kept whole.
    int longCode = 47;
    EXPECT_EQ(exceptionHandler(context.get(), &longCode, "setSchemaData"), 0);
    // 110 is the full length of the message for code 47, so a text cut to a shorter buffer would
    // fail here.
    EXPECT_EQ(exception.errorMessage.size(), 110u);

    testing::internal::CaptureStdout();
    // The count was not changed after the second failure, so the third one is printed with 5 as
    // well.
    printExceptionStructure(context->pExceptionStructure);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\npExceptionStructure->errorCode = 47\npExceptionStructure->errorMessage = Length "
              "of ServiceDefinitionURIs array is greater than the length of otherNameSpaces & "
              "defaultNameSpace is NULL\npExceptionStructure->errorSeverity = 2\n"
              "pExceptionStructure->functionName = setSchemaData\n"
              "pExceptionStructure->recordCount = 5");
    // No warning was recorded by the failures.
    EXPECT_EQ(context->IPDRErrorList, nullptr);
}

// The recorders return 0 for a missing context, since they may be called where there is none,
// while the release and print functions report 20.
TEST(Context, RecordersAndReleasesTolerateMissingArguments) {
    int code = 20;
    EXPECT_EQ(errorHandler(nullptr, &code, "x"), 0);
    EXPECT_EQ(exceptionHandler(nullptr, &code, "x"), 0);
    EXPECT_EQ(freeIPDRCommonParameters(nullptr), 20);
    EXPECT_EQ(printIPDRCommonParameters(nullptr), 20);
    EXPECT_EQ(freeExceptionStructure(nullptr), 20);
    EXPECT_EQ(printExceptionStructure(nullptr), 20);
    IPDRErrorNode* list = nullptr;
    // The list starts as a null pointer and the call creates the first node; both missing texts
    // are stored as "<null>".
    EXPECT_EQ(appendListIPDRError(&list, 5, {1, 0}, nullptr, nullptr, 1, 1), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->functionName, "<null>");
    EXPECT_EQ(list->errorMessage, "<null>");
    // The release takes the address of the list and must leave the caller's pointer null.
    freeListIPDRError(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(countListIPDRError(nullptr), 0);
}

TEST(Context, FreeReleasesEverythingTheContextHolds) {
    // A context that never had a stream or a table.
    EXPECT_EQ(freeIPDRCommonParameters(newIPDRCommonParameters()), 0);

    // Held as a plain pointer, because the return value of the release is itself checked at the
    // end.
    IPDRCommonParameters* context = newIPDRCommonParameters();
    ASSERT_NE(context, nullptr);
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    // The sizes 9 here and 10 in the second call differ so that HashTableBucketCount can tell
    // which table the context holds. The missing path is expected as "<null>".
    EXPECT_EQ(populateIPDRCommonParameters(context, XML, stream, nullptr, UNWRITEABLE, 1, 9, 1,
                                           nullptr, nullptr),
              0);
    EXPECT_EQ(context->DocPath, "<null>");
    EXPECT_EQ(context->DocType, XML);
    EXPECT_EQ(context->DocState, UNWRITEABLE);
    EXPECT_EQ(context->IPDRCount.ipdrRecordCount, 1);
    EXPECT_EQ(context->descriptorCount, 1);
    ASSERT_NE(context->DescriptorTable, nullptr);
    EXPECT_EQ(HashTableBucketCount(context->DescriptorTable), 9);
    // A second preparation replaces the table without leaking the first.
    EXPECT_EQ(populateIPDRCommonParameters(context, XDR, stream, "/doc.xdr", UNREADABLE, 1, 10, 1,
                                           nullptr, nullptr),
              0);
    EXPECT_EQ(context->DocPath, "/doc.xdr");
    EXPECT_EQ(HashTableBucketCount(context->DescriptorTable), 10);
    // Gives the table an entry, so that the final release has contents to free as well as the
    // table.
    EXPECT_EQ(HashTableStoreText(context->DescriptorTable, "type^", "1"), 0);
    int code = 61;
    errorHandler(context, &code, "createDescriptor");
    exceptionHandler(context, &code, "writeIPDR");
    IPDRDataNode* values = nullptr;
    ASSERT_EQ(appendListIPDRData(&values, const_cast<char*>("text"), UTF8_ARRAY), 0);
    ListAttributeDescriptor* attributes = nullptr;
    ASSERT_EQ(appendListAttributeDescriptor(&attributes, "a", "UTF8_ARRAY", "OPTIONAL",
                                            "UTF8_ARRAY", nullptr, nullptr, nullptr, nullptr, 0),
              0);
    // The test frees its own attribute and value lists right after this call, and the context is
    // released later. The record in the context must therefore hold its own copies.
    ASSERT_EQ(appendListXMLFNFData(&context->XMLRecordList, "T", attributes, values), 0);
    freeListAttributeDescriptor(&attributes);
    freeListIPDRData(&values);
    ASSERT_EQ(appendListAttributeDescriptor(&context->structureDefinitionList, "s", "STRUCTURE", "",
                                            "STRUCTURE", "s", nullptr, nullptr, nullptr, 0),
              0);
    SchemaLookup* lookup = newSchemaLookup();
    lookup->serviceType_ = "T";
    // Here too the original is freed straight away, so the entry in the schema list must not
    // depend on it.
    ASSERT_EQ(appendListSchemaLookup(context->pSchema, lookup), 0);
    freeSchemaLookup(lookup);
    ASSERT_EQ(appendListNameSpaceInfo(&context->pSchema->nameSpaceInfo, "ipdr", "http://x"), 0);
    // The sanitizer build reports anything left behind.
    EXPECT_EQ(freeIPDRCommonParameters(context), 0);
}

// Checks the counters and, after them, the warning list in one output. DocState READABLE appears
// as 2, the default DocType XDR as 0, and the missing stream as "<null>".
TEST(Context, PrinterShowsTheCountersAndWarnings) {
    ContextPtr context = makeContext();
    context->IPDRCount.ipdrRecordCount = 3;
    context->descriptorCount = 2;
    context->DocState = READABLE;
    int code = 75;
    // The warning is recorded after the counter was set to 3, so that number is expected both
    // among the counters and in the warning's own record count.
    errorHandler(context.get(), &code, "readIPDR");
    testing::internal::CaptureStdout();
    EXPECT_EQ(printIPDRCommonParameters(context.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nIPDRCommonParameters->DocState = 2\nIPDRCommonParameters->descriptorCount = 2"
              "\nIPDRCommonParameters->DocType = 0"
              "\nIPDRCommonParameters->IPDRCount.ipdrRecordCount = 3"
              "\nIPDRCommonParameters->IPDRCount.offsetValue = 0"
              "\nIPDRCommonParameters->StreamHandle = <null>"
              "\n\nDisplaying Record 1\nError Code \t= 75\nError Message \t= Linked List is "
              "pointing to NULL\nError Severity \t= 1\nFunction Name \t= readIPDR\nRecord "
              "Count \t= 3");
}

}  // namespace
