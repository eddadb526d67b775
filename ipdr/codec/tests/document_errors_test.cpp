// Error codes of document API misuse and of truncated, corrupt or hostile XDR documents.
#include <gtest/gtest.h>

#include <string>

#include <onu/testing/temp_root.h>

#include "ipdr/xdr.h"
#include "sample_records.h"
#include "xdr_test_support.h"

using namespace ipdr::testing;

namespace {

// Drives the document API with calls in the wrong order, bad arguments and hand-built XDR bytes,
// and checks the exact error code each time. header35, descriptor, record and docEnd build the
// pieces that the tests join into documents, usually with a single piece made wrong. readAll plays
// such a document through header, records and end and keeps the first failure, while
// sampleDocument produces a well-formed document through the writer. Contexts clean up through
// ContextPtr; records, values, types and lists are freed by hand.
const char* kErrorsDocId = "00112233-4455-6677-8899-aabbccddeeff";

// The order is version word, recorder text, 8 bytes of start time, default namespace, namespace
// count, schema URI count with its texts, then the docId length with its bytes. The version word 4
// is the one that a "3.5" context accepts.
Bytes header35() {
    return cat({beInt(4), countedText("ab", false), Bytes(8, 0), countedText("u", false), beInt(0),
                beInt(1), countedText("s", false), beInt(16), Bytes(16, 0x11), beInt(0xFFFFFFFF)});
}

// A descriptor element of type `name` with INTEGER attributes of the given names.
Bytes descriptor(int id, const std::string& name, std::initializer_list<const char*> attributes) {
    // The leading 1 marks a descriptor element. Its id follows, which records use to refer to it,
    // then the type name and the attribute count.
    Bytes out = cat({beInt(1), beInt(static_cast<uint32_t>(id)), countedText(name, false),
                     beInt(static_cast<uint32_t>(attributes.size()))});
    // 0x21 is the code of INTEGER, which describeValues shows in decimal as 33.
    for (const char* a : attributes) out = cat({out, countedText(a, false), beInt(0x21)});
    return out;
}

Bytes record(int id, std::initializer_list<uint32_t> ints) {
    // The leading 2 marks a record, followed by its descriptor's id and the marker word before the
    // values. No value count is written, so a reader learns it from the descriptor alone.
    Bytes out = cat({beInt(2), beInt(static_cast<uint32_t>(id)), beInt(0xFFFFFFFF)});
    for (uint32_t v : ints) out = cat({out, beInt(v)});
    return out;
}

Bytes docEnd(int count) {
    // The leading 3 marks the document end, followed by the record count and 8 bytes of end time.
    return cat({beInt(3), beInt(static_cast<uint32_t>(count)), Bytes(8, 0)});
}

// Reads a whole document; returns the first failing result's code (0 when it all read) and
// the number of records read.
struct ReadOutcome {
    int result = 0;
    int code = 0;
    int records = 0;
    // Descriptions of the values from the records that were read, joined in document order. Tests
    // compare it as one text.
    std::string values;
};

ReadOutcome readAll(const Bytes& bytes, const std::string& version = "") {
    ReadOutcome out;
    ContextPtr context = scratchReader(bytes, version);
    // The context starts as if nothing had been read. A successful readHeader has to lift this
    // state, since readIPDR otherwise refuses with 16.
    context->DocState = UNREADABLE;
    IPDRHeader* header = newIPDRHeader();
    out.result = readHeader(context.get(), header, &out.code);
    freeIPDRHeader(header);
    // Two things end the loop: a failing result, or a null record with result 0, which means that
    // no records are left and the document end comes next.
    while (out.result == 0) {
        FNFData* r = newFNFData();
        out.result = readIPDR(context.get(), &r, &out.code);
        if (r == nullptr) break;
        if (out.result == 0) {
            ++out.records;
            out.values += describeValues(r->dataList_);
        }
        // The values are released first because their list is reached through the record.
        freeIPDRRecordValues(r->dataList_);
        freeFNFData(r);
    }
    // The document end is read just when no record failed, so out.code keeps the number of the
    // first failure.
    if (out.result == 0) {
        DocEnd end{};
        out.result = readDocEnd(context.get(), &end, &out.code);
    }
    return out;
}

// A small complete document in the sample types, as bytes.
Bytes sampleDocument(const std::string& version, int records) {
    // Return codes are not checked in here. The tests that use the bytes first read them back
    // whole, which would show a failed write.
    ContextPtr context = scratchWriter(version);
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "s");
    int code = 0;
    writeHeader(context.get(), 0, "r", "u", nullptr, uris, kErrorsDocId, nullptr, &code);
    freeListServiceDefinitionURI(&uris);
    for (int i = 0; i < records; ++i) {
        // The two sample types alternate, so three records use types 0, 1 and 0 and the document
        // needs more than one descriptor.
        FNFType* type = makeSampleType(i % 2);
        IPDRDataNode* values = makeSampleValues(i % 2, i);
        FNFData* r = newFNFData();
        createFNFData(context.get(), type, values, r, &code);
        writeIPDR(context.get(), r, &code);
        // The record, the values and the type it was made from are released separately, in each
        // round.
        freeFNFData(r);
        freeSampleValues(values);
        freeFNFType(type);
    }
    writeDocEnd(context.get(), &code);
    return writtenBytes(context.get());
}

}  // namespace

TEST(DocumentMisuse, RecordsAndEndNeedAWrittenHeader) {
    ContextPtr context = scratchWriter("3.5");
    FNFType* type = makeSampleType(0);
    IPDRDataNode* values = makeSampleValues(0, 1);
    FNFData* r = newFNFData();
    int code = 0;
    // Building a record needs no written header; the refusal comes from writeIPDR. The ASSERT
    // makes sure that the 18 below is not caused by a bad record.
    ASSERT_EQ(createFNFData(context.get(), type, values, r, &code), 0);
    EXPECT_EQ(writeIPDR(context.get(), r, &code), 2);
    EXPECT_EQ(code, 18);
    EXPECT_EQ(context->DocState, UNWRITEABLE);
    // Clearing the code proves that writeDocEnd sets 18 itself and that the number is not left
    // over from writeIPDR.
    code = 0;
    EXPECT_EQ(writeDocEnd(context.get(), &code), 2);
    EXPECT_EQ(code, 18);
    // The refused calls must not have left bytes in front of a header that is written later.
    EXPECT_TRUE(writtenBytes(context.get()).empty());

    // After the document end nothing more can be written.
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "s");
    // The same context accepts a header after both refusals, so UNWRITEABLE at this stage does not
    // block a fresh start.
    ASSERT_EQ(writeHeader(context.get(), 0, "r", "u", nullptr, uris, kErrorsDocId, nullptr, &code),
              0);
    ASSERT_EQ(writeDocEnd(context.get(), &code), 0);
    EXPECT_EQ(writeIPDR(context.get(), r, &code), 2);
    EXPECT_EQ(code, 18);
    freeListServiceDefinitionURI(&uris);
    freeFNFData(r);
    freeSampleValues(values);
    freeFNFType(type);
}

// One URI list serves each header call here, and most refusals reuse one context. That also shows
// that a refused header leaves the context able to accept a correct one.
TEST(DocumentMisuse, HeaderArgumentsAndVersion) {
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "s");
    int code = 0;
    ContextPtr noVersion = scratchWriter("");
    EXPECT_EQ(
        writeHeader(noVersion.get(), 0, "r", "u", nullptr, uris, kErrorsDocId, nullptr, &code), 2);
    EXPECT_EQ(code, 29);
    ContextPtr context = scratchWriter("3.5");
    EXPECT_EQ(
        writeHeader(context.get(), 0, nullptr, "u", nullptr, uris, kErrorsDocId, nullptr, &code),
        2);
    EXPECT_EQ(code, 20);
    EXPECT_EQ(writeHeader(context.get(), 0, "r", "u", nullptr, uris, "not-a-uuid", nullptr, &code),
              2);
    EXPECT_EQ(code, 68);
    // The recorded name is that of the inner check and not writeHeader, so the report points at
    // the place where the docId was found wrong.
    EXPECT_EQ(context->pExceptionStructure->functionName, "validateDocID");
    ListNameSpaceInfo* spaces = nullptr;
    appendListNameSpaceInfo(&spaces, "x", "u");  // a prefix bound to the default namespace
    EXPECT_EQ(writeHeader(context.get(), 0, "r", "u", spaces, uris, kErrorsDocId, nullptr, &code),
              2);
    EXPECT_EQ(code, 91);
    EXPECT_EQ(context->DocState, UNWRITEABLE);
    freeListNameSpaceInfo(&spaces);
    spaces = nullptr;
    appendListNameSpaceInfo(&spaces, "", "U");  // the default namespace in capitals passes
    EXPECT_EQ(writeHeader(context.get(), 0, "r", "u", spaces, uris, kErrorsDocId, nullptr, &code),
              0);
    freeListNameSpaceInfo(&spaces);
    // Reading and writing through a context without a stream both give 13, ahead of problems in
    // the other arguments.
    ContextPtr noStream(makeContext(nullptr, XDR, true, "3.5"));
    EXPECT_EQ(writeHeader(noStream.get(), 0, "r", "u", nullptr, uris, kErrorsDocId, nullptr, &code),
              2);
    EXPECT_EQ(code, 13);
    IPDRHeader* header = newIPDRHeader();
    EXPECT_EQ(readHeader(noStream.get(), header, &code), 2);
    EXPECT_EQ(code, 13);
    freeIPDRHeader(header);
    ContextPtr badType = scratchWriter("3.5");
    // The type is overwritten after the context was made, so the check under test is the one in
    // writeHeader.
    badType->DocType = 7;
    EXPECT_EQ(writeHeader(badType.get(), 0, "r", "u", nullptr, uris, kErrorsDocId, nullptr, &code),
              2);
    EXPECT_EQ(code, 12);
    freeListServiceDefinitionURI(&uris);
}

TEST(DocumentMisuse, RecordChecks) {
    ContextPtr context = scratchWriter("3.5");
    FNFType* type = newFNFType();
    type->serviceType_ = "T";
    // The repeated "a" is on purpose: attribute names must differ within a type, and the third one
    // triggers 48.
    for (const char* name : {"a", "b", "a"}) {
        appendListAttributeDescriptor(&type->attributeList_, name, "INTEGER", "Optional", "INTEGER",
                                      "int", nullptr, nullptr, nullptr, 0);
    }
    IPDRDataNode* values = nullptr;
    for (int v : {1, 2, 3}) appendListIPDRData(&values, IPDRValueArgument(v), INTEGER);
    FNFData* r = newFNFData();
    int code = 0;
    EXPECT_EQ(createFNFData(context.get(), type, values, r, &code), 2);
    EXPECT_EQ(code, 48);
    EXPECT_EQ(context->pExceptionStructure->functionName, "populateAttributeDescriptorHashTable");

    // Renaming the third attribute removes the duplicate. Three descriptors then face a single
    // value, so 24 can come from the count alone.
    type->attributeList_->next->next->pAttributeDescriptor->attributeName = "c";
    IPDRDataNode* shortValues = nullptr;
    appendListIPDRData(&shortValues, IPDRValueArgument(1), INTEGER);
    EXPECT_EQ(createFNFData(context.get(), type, shortValues, r, &code), 2);
    EXPECT_EQ(code, 24);

    type->attributeList_->pAttributeDescriptor->attributeType = "date";  // a warning only
    // The same number 23 that fails an XML value is just a warning here: the call returns 0 and
    // the code lands in the context's error list.
    EXPECT_EQ(createFNFData(context.get(), type, values, r, &code), 0);
    ASSERT_NE(context->IPDRErrorList, nullptr);
    EXPECT_EQ(context->IPDRErrorList->errorCode, 23);
    EXPECT_EQ(context->IPDRErrorList->functionName, "FNFTypeCheck");
    freeListIPDRData(&shortValues);
    freeListIPDRData(&values);
    freeFNFData(r);
    freeFNFType(type);
}

TEST(DocumentMisuse, ReadingNeedsAHeaderRead) {
    // The bytes form a complete, readable document, so the order of the calls is the one thing
    // wrong.
    ContextPtr context = scratchReader(cat({header35(), docEnd(0)}), "");
    context->DocState = UNREADABLE;
    FNFData* r = newFNFData();
    int code = 0;
    EXPECT_EQ(readIPDR(context.get(), &r, &code), 2);
    EXPECT_EQ(code, 16);
    DocEnd end{};
    EXPECT_EQ(readDocEnd(context.get(), &end, &code), 2);
    EXPECT_EQ(code, 16);
    freeFNFData(r);
}

TEST(DocumentMisuse, DocumentWithoutRecords) {
    // A header followed directly by the document end is valid. The loop in readAll must then see a
    // null record with result 0 on its first round.
    Bytes doc = sampleDocument("3.5", 0);
    ReadOutcome out = readAll(doc);
    EXPECT_EQ(out.result, 0) << out.code;
    EXPECT_EQ(out.records, 0);
}

TEST(XdrDocumentErrors, CodesOfBadElements) {
    const Bytes header = header35();
    // Dropping the first 4 bytes removes the version word, so a case below can put 5 in front of
    // an otherwise correct header.
    const Bytes headerTail(header.begin() + 4, header.end());
    struct Case {
        const char* what;
        Bytes doc;
        int code;
        int records;
    };
    // In the marker case the word after the record's id is 1 where record() writes 0xFFFFFFFF. The
    // docId case states a length of 15 although 16 bytes follow. The case with one good record
    // checks that a later failure does not take back what was already read.
    const Case cases[] = {
        {"unknown descriptor id", cat({header35(), record(7, {1}), docEnd(1)}), 50, 0},
        {"bad value marker",
         cat({header35(), descriptor(1, "T", {"a"}), beInt(2), beInt(1), beInt(1), beInt(5),
              docEnd(1)}),
         40, 0},
        {"unknown discriminator", cat({header35(), beInt(4), docEnd(0)}), 28, 0},
        {"discriminator zero", cat({header35(), beInt(0), docEnd(0)}), 28, 0},
        {"duplicate attribute names", cat({header35(), descriptor(1, "T", {"a", "a"}), docEnd(0)}),
         48, 0},
        {"version 5", cat({beInt(5), headerTail, docEnd(0)}), 29, 0},
        {"docId of 15 bytes",
         cat({beInt(4), countedText("ab", false), Bytes(8, 0), countedText("u", false), beInt(0),
              beInt(0), beInt(15), Bytes(16, 0x11), beInt(0xFFFFFFFF), docEnd(0)}),
         68, 0},
        {"record after good one fails",
         cat({header35(), descriptor(1, "T", {"a"}), record(1, {9}), record(2, {1}), docEnd(2)}),
         50, 1},
        {"descriptor without attributes", cat({header35(), descriptor(1, "T", {}), docEnd(0)}), 20,
         0},
    };
    for (const Case& c : cases) {
        ReadOutcome out = readAll(c.doc);
        // The case name is printed with a failure, because the line number is the same for the
        // whole table.
        EXPECT_EQ(out.result, 2) << c.what;
        EXPECT_EQ(out.code, c.code) << c.what;
        EXPECT_EQ(out.records, c.records) << c.what;
    }
}

TEST(XdrDocumentErrors, FailureIsRecordedWithTheDeepestCode) {
    ContextPtr context = scratchReader(cat({header35(), record(7, {1}), docEnd(1)}), "");
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    ASSERT_EQ(readHeader(context.get(), header, &code), 0);
    freeIPDRHeader(header);
    FNFData* r = newFNFData();
    // The document refers to descriptor 7, which it never defined. The failure is found below
    // readIPDR, and the exception must keep that inner code and function name instead of a general
    // one from the outer call.
    EXPECT_EQ(readIPDR(context.get(), &r, &code), 2);
    EXPECT_EQ(context->DocState, UNREADABLE);
    EXPECT_EQ(context->pExceptionStructure->errorCode, 50);
    EXPECT_EQ(context->pExceptionStructure->functionName, "readIPDRStreamElementHelper");
    freeFNFData(r);
}

TEST(XdrDocumentErrors, HeaderVersionMustMatchTheContext) {
    Bytes doc = cat({header35(), docEnd(0)});
    // The header's version word 4 belongs to "3.5", so a "3.1" context refuses it with 29, the
    // code also given for the unknown version 5.
    EXPECT_EQ(readAll(doc, "3.1").code, 29);
    ReadOutcome out = readAll(doc, "3.5");
    EXPECT_EQ(out.result, 0);
}

TEST(XdrDocumentErrors, ElementOfAnotherKindThanExpectedIsRefused) {
    // There is no header in these bytes, so the context has to be given its version directly.
    ContextPtr context = scratchReader(descriptor(1, "T", {"a"}), "3.5");
    IPDRStreamElement* element = newIPDRStreamElement(IPDR_RECORD);  // expects a record
    int code = 0;
    // The bytes are a sound descriptor, but the element was created for a record. The result is
    // 28, the same code as for a discriminator that does not exist.
    EXPECT_EQ(readIPDRStreamElementHelper(context.get(), element, nullptr, &code), 2);
    EXPECT_EQ(code, 28);
    freeIPDRStreamElement(element);
}

TEST(XdrDocumentErrors, DescriptorsMayFollowEachOther) {
    // Two descriptors come before the first record, the records use them in reverse order, and a
    // third descriptor follows that no record uses. A reader that kept just the latest descriptor
    // would misread record 1, and the trailing descriptor must not count as a record.
    Bytes doc = cat({header35(), descriptor(1, "A", {"a"}), descriptor(2, "B", {"b", "c"}),
                     record(2, {5, 0}), record(1, {7}), descriptor(3, "C", {"z"}), docEnd(2)});
    ReadOutcome out = readAll(doc);
    EXPECT_EQ(out.result, 0) << out.code;
    EXPECT_EQ(out.records, 2);
    // 33 is 0x21, the INTEGER code. Record 2 supplies the 5 and the 0 and record 1 the 7, so the
    // order follows the document and not the ids.
    EXPECT_EQ(out.values, "33=5\n33=0\n33=7\n");
}

TEST(XdrDocumentErrors, StructureDefinitionsBelongToTheirDocument) {
    // Two documents define a structure attribute "s" with different members; each is read
    // with its own definitions, whatever was read before in the process.
    auto structDoc = [](const char* member, uint32_t code, Bytes value) {
        // The attribute code 0x80000000 marks a structure, and the count and member that follow
        // belong to it. The record then carries just the member's value, so its bytes make sense
        // with the right definition alone.
        return cat({header35(), beInt(1), beInt(1), countedText("T", false), beInt(1),
                    countedText("s", false), beInt(0x80000000u), beInt(1),
                    countedText(member, false), beInt(code), beInt(2), beInt(1), beInt(0xFFFFFFFF),
                    value, docEnd(1)});
    };
    Bytes first = structDoc("x", 0x21, beInt(42));
    Bytes second = structDoc("y", 0x28, countedText("hello", false));
    // Both documents are read before either result is checked, so a definition of "s" left over
    // from the first would spoil the second, where the member is a text instead of a number.
    ReadOutcome a = readAll(first);
    ReadOutcome b = readAll(second);
    EXPECT_EQ(a.result, 0) << a.code;
    EXPECT_EQ(a.values, "STRUCTURE 1 { 33[1: 33=42] }\n");
    EXPECT_EQ(b.result, 0) << b.code;
    EXPECT_EQ(b.values, "STRUCTURE 1 { 40[1: 40='hello'] }\n");

    ContextPtr context = scratchReader(first, "");
    // A new context must start without definitions even though two documents were read before. The
    // check after readIPDR shows that the list is filled per context while reading.
    EXPECT_EQ(context->structureDefinitionList, nullptr);
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    ASSERT_EQ(readHeader(context.get(), header, &code), 0);
    freeIPDRHeader(header);
    FNFData* r = newFNFData();
    ASSERT_EQ(readIPDR(context.get(), &r, &code), 0);
    EXPECT_NE(context->structureDefinitionList, nullptr);
    freeIPDRRecordValues(r->dataList_);
    freeFNFData(r);
}

TEST(XdrDocumentErrors, EveryTruncationFailsCleanly) {
    for (const char* version : {"3.1", "3.5"}) {
        Bytes doc = sampleDocument(version, 3);
        // The uncut document is read first. It proves that the bytes are valid and gives the
        // values that the shortened ones are compared with.
        ReadOutcome whole = readAll(doc);
        ASSERT_EQ(whole.result, 0) << whole.code;
        ASSERT_EQ(whole.records, 3);
        // Every cut through the header, the first descriptor and records and the end; past
        // that every fifth byte (the same items repeat).
        for (size_t n = 0; n < doc.size(); n += (n < 400 || n + 24 > doc.size()) ? 1 : 5) {
            ReadOutcome cut = readAll(Bytes(doc.begin(), doc.begin() + static_cast<long>(n)));
            ASSERT_EQ(cut.result, 2) << version << " cut at " << n;
            // Records handed out before the cut are whole: a prefix of the real ones.
            ASSERT_EQ(whole.values.compare(0, cut.values.size(), cut.values), 0)
                << version << " cut at " << n;
        }
    }
}

TEST(XdrDocumentErrors, HostileLengthsAndCountsAreRefused) {
    const Bytes tail = Bytes(8, 0);
    struct Case {
        const char* what;
        Bytes doc;
        int code;
    };
    // Two codes are told apart. 34 stands for a length or count that is refused as such, for
    // example 0xFFFFFFF0, which is -16 as a signed number. 54 stands for one that asks for more
    // than the input holds, like 100000 bytes of text with 8 bytes left.
    const Case cases[] = {
        {"huge recorder text", cat({beInt(4), beInt(0x7FFFFFFF), tail}), 34},
        {"negative recorder text", cat({beInt(4), beInt(0xFFFFFFF0), tail}), 34},
        {"text longer than the input", cat({beInt(4), beInt(100000), tail}), 54},
        {"huge namespace count",
         cat({beInt(4), countedText("ab", false), Bytes(8, 0), countedText("u", false),
              beInt(0x00FFFFFF), tail}),
         54},
        {"negative attribute count",
         cat({header35(), beInt(1), beInt(1), countedText("T", false), beInt(0xFFFFFFFF)}), 34},
        {"huge array count",
         cat({header35(), beInt(1), beInt(1), countedText("T", false), beInt(1),
              countedText("a", false), beInt(0x40000021), beInt(0xFFFFFFFF), beInt(2), beInt(1),
              beInt(0xFFFFFFFF), beInt(0x00FFFFFF), tail}),
         54},
    };
    for (const Case& c : cases) {
        ReadOutcome out = readAll(c.doc);
        EXPECT_EQ(out.result, 2) << c.what;
        EXPECT_EQ(out.code, c.code) << c.what;
    }
}

TEST(XdrDocumentErrors, DeepNestingIsBounded) {
    // 100 structures nested in one another.
    Bytes body;
    // Each round opens a structure whose single member is the next round's structure, so the
    // nesting grows by one per round and no level is closed before the leaf.
    for (int depth = 0; depth < 100; ++depth) {
        body = cat(
            {body, countedText("s" + std::to_string(depth), false), beInt(0x80000000u), beInt(1)});
    }
    // The leaf completes the chain and the document has a proper end, so the depth is the reason
    // for the refusal and not missing input. The code is 34, as for refused lengths.
    Bytes doc = cat({header35(), beInt(1), beInt(1), countedText("T", false), beInt(1), body,
                     countedText("leaf", false), beInt(0x21), docEnd(0)});
    ReadOutcome out = readAll(doc);
    EXPECT_EQ(out.result, 2);
    EXPECT_EQ(out.code, 34);
}

TEST(XdrDocumentErrors, TextValuesBeyondTheirBufferAreRefused) {
    // All 2000 characters are present and the length word is correct. The text fails for being too
    // long for a value, which gives 66, and not for being cut short.
    Bytes doc = cat({header35(), beInt(1), beInt(1), countedText("T", false), beInt(1),
                     countedText("t", false), beInt(0x28), beInt(2), beInt(1), beInt(0xFFFFFFFF),
                     countedText(std::string(2000, 'x'), false), docEnd(1)});
    ReadOutcome out = readAll(doc);
    EXPECT_EQ(out.result, 2);
    EXPECT_EQ(out.code, 66);
}

TEST(XdrWriteErrors, DocEndOnAFullDiskFails) {
    // On Linux this device opens normally and fails writes with a full-disk error. Systems without
    // it skip the test.
    FILE* full = std::fopen("/dev/full", "w+");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    ContextPtr context(makeContext(full, XDR, true, "3.5"));
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "s");
    int code = 0;
    // The header call succeeds because its bytes are still in the stream's buffer. The error
    // appears when the buffer is flushed, so writeDocEnd has to flush and check for the loss to be
    // noticed.
    ASSERT_EQ(writeHeader(context.get(), 0, "r", "u", nullptr, uris, kErrorsDocId, nullptr, &code),
              0);
    freeListServiceDefinitionURI(&uris);
    EXPECT_EQ(writeDocEnd(context.get(), &code), 2);
    EXPECT_EQ(code, 15);
    EXPECT_EQ(context->DocState, UNWRITEABLE);
    EXPECT_EQ(context->pExceptionStructure->errorCode, 15);
}

TEST(XdrWriteErrors, ValuesMustPairWithDescriptors) {
    ContextPtr context = scratchWriter("3.5");
    FNFData* r = newFNFData();
    // The record is filled by hand because createFNFData would already refuse the unequal lists.
    // This way the writer's own check is tested.
    r->typeName_ = "T";
    appendListAttributeDescriptor(&r->attributeList_, "a", "INTEGER", "Optional", "INTEGER", "int",
                                  nullptr, nullptr, nullptr, 0);
    appendListAttributeDescriptor(&r->attributeList_, "b", "INTEGER", "Optional", "INTEGER", "int",
                                  nullptr, nullptr, nullptr, 0);
    appendListIPDRData(&r->dataList_, IPDRValueArgument(1), INTEGER);
    int code = 0;
    EXPECT_EQ(writeFNFDataHelper(context.get(), r, &code), 2);
    EXPECT_EQ(code, 24);
    // The count is checked before output starts, so no marker or first value may be left in the
    // stream.
    EXPECT_TRUE(writtenBytes(context.get()).empty());
    freeFNFData(r);
}

TEST(XdrWriteErrors, SelfContainingStructureTypeIsRefused) {
    ContextPtr context = scratchWriter("3.5");
    FNFData* r = newFNFData();
    r->typeName_ = "T";
    // The attribute "s" has the type LoopType, and LoopType's single member is again "s" with the
    // type LoopType, so following the definitions never reaches a basic type.
    appendListAttributeDescriptor(&r->attributeList_, "s", "UTF8_ARRAY", "Optional", "UTF8_ARRAY",
                                  "LoopType", nullptr, nullptr, nullptr, 0);
    ListString* names = nullptr;
    ListString* sizes = nullptr;
    appendListString(&names, "s");
    appendListString(&sizes, "0");
    appendListAttributeDescriptor(&r->definitionList_, "LoopType", "UTF8_ARRAY", "", "UTF8_ARRAY",
                                  "STRUCTURE", names, nullptr, sizes, 0);
    appendListAttributeDescriptor(&r->definitionList_, "s", "UTF8_ARRAY", "", "UTF8_ARRAY",
                                  "LoopType", nullptr, nullptr, nullptr, 0);
    freeListString(&names);
    freeListString(&sizes);
    int code = 0;
    // The descriptor and the values are written by separate functions that both follow the
    // definitions, so each needs its own limit. Both report 60, the code the XML record writer
    // uses as well.
    EXPECT_EQ(writeAttributeDescriptorHelper(context.get(), r->attributeList_->pAttributeDescriptor,
                                             r->definitionList_, &code),
              2);
    EXPECT_EQ(code, 60);
    // A structure value without content is enough here, since the loop lies in the definitions and
    // not in the data.
    appendListIPDRDataStructure(&r->dataList_, nullptr, STRUCTURE);
    EXPECT_EQ(writeFNFDataHelper(context.get(), r, &code), 2);
    EXPECT_EQ(code, 60);
    freeFNFData(r);
}

TEST(XdrWriteErrors, ValueOfAnotherKindThanItsDescriptorIsRefused) {
    // A number where the descriptor wants a text (and the reverse) would be misread from the
    // value union: refused with 25 instead.
    struct Case {
        const char* type;
        // Tells which kind of value the test supplies; in each case it is the opposite of what the
        // type asks for.
        bool textValue;
    };
    for (const Case& c :
         {Case{"UTF8_ARRAY", false}, Case{"BOOLEAN", false}, Case{"INTEGER", true}}) {
        ContextPtr context = scratchWriter("3.5");
        FNFData* r = newFNFData();
        r->typeName_ = "T";
        appendListAttributeDescriptor(&r->attributeList_, "a", c.type, "Optional", c.type, "",
                                      nullptr, nullptr, nullptr, 0);
        if (c.textValue) {
            appendListIPDRData(&r->dataList_, const_cast<char*>("text"), UTF8_ARRAY);
        } else {
            appendListIPDRData(&r->dataList_, IPDRValueArgument(12345), INTEGER);
        }
        int code = 0;
        EXPECT_EQ(writeFNFDataHelper(context.get(), r, &code), 2) << c.type;
        EXPECT_EQ(code, 25) << c.type;
        freeFNFData(r);
    }
}

TEST(DocumentMisuse, EmptyValueKeepsItsPlace) {
    // A value of an unknown type code stays in the record as an empty value (written as zero),
    // so the values after it stay paired with their own descriptors.
    ContextPtr context = scratchWriter("3.5");
    FNFType* type = newFNFType();
    type->serviceType_ = "T";
    for (const char* name : {"a", "b"}) {
        appendListAttributeDescriptor(&type->attributeList_, name, "INTEGER", "Optional", "INTEGER",
                                      "int", nullptr, nullptr, nullptr, 0);
    }
    IPDRDataNode* values = nullptr;
    // 0x2E lies just above the last basic type code, 0x2D. The 1 passed with it is not kept, which
    // is why it does not appear in the bytes below.
    appendListIPDRData(&values, IPDRValueArgument(1), 0x2E);  // unknown code: an empty node
    appendListIPDRData(&values, IPDRValueArgument(7), INTEGER);
    FNFData* r = newFNFData();
    int code = 0;
    ASSERT_EQ(createFNFData(context.get(), type, values, r, &code), 0) << code;
    // Both nodes must have reached the record. If the empty one were dropped, the 7 would be
    // paired with "a" and "b" would have no value.
    EXPECT_EQ(countListIPDRData(r->dataList_), 2);
    ASSERT_EQ(writeFNFDataHelper(context.get(), r, &code), 0) << code;
    // The expected bytes are the marker word, 0 for the empty value and 7 for "b". This helper
    // writes neither the element kind nor the descriptor id.
    EXPECT_EQ(writtenBytes(context.get()), cat({beInt(0xFFFFFFFF), beInt(0), beInt(7)}));
    freeFNFData(r);
    freeListIPDRData(&values);
    freeFNFType(type);
}
