// Round trip of a whole XDR document through the document API: 1000 records of two types
// (all 13 IPDR types, arrays with zeros, structures, arrays of structures) in 3.1 and 3.5.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <onu/testing/temp_root.h>

#include "ipdr/xdr.h"
#include "sample_records.h"
#include "xdr_test_support.h"

using namespace ipdr::testing;

namespace {

// Writes records of two alternating sample types to a temporary XDR file and reads them back
// through a second context, once per format version. Writing goes from writeHeader through
// createFNFData and writeIPDR for each record to writeDocEnd; reading mirrors it with readHeader,
// readIPDR until it yields a null record, and readDocEnd. The context carries the version, the
// counts and the document state between these calls, so their order matters. A second test writes
// the descriptors of records it has read and looks for the same bytes in the original file.
const char* kRoundTripNameSpace = "http://www.ipdr.org/namespaces/ipdr";
const char* kRoundTripDocId = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
constexpr int kRecords = 1000;

// Keeps the list's order, so comparing the result with expectedNames checks the order of the
// attributes too. A null list gives no names.
std::vector<std::string> attributeNames(const ListAttributeDescriptor* list) {
    std::vector<std::string> names;
    for (; list != nullptr; list = list->next)
        names.push_back(list->pAttributeDescriptor->attributeName);
    return names;
}

std::vector<std::string> expectedNames(int typeIndex) {
    std::vector<std::string> names;
    for (const auto& a : typeIndex == 0 ? usageAttributes() : sessionAttributes()) {
        names.push_back(a.name);
    }
    return names;
}

// Writes the sample document; returns the start time passed to writeHeader.
void writeSampleDocument(const std::string& path, int docType, const std::string& version) {
    FILE* stream = std::fopen(path.c_str(), "w+");
    ASSERT_NE(stream, nullptr);
    // The context owns the stream and closes it when this function returns, which completes the
    // file before a test opens it for reading.
    ContextPtr context(makeContext(stream, docType, true, version));
    ListNameSpaceInfo* spaces = nullptr;
    appendListNameSpaceInfo(&spaces, "", kRoundTripNameSpace);
    appendListNameSpaceInfo(&spaces, "ex", "urn:example");
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "UsageRecord.xsd");
    appendListServiceDefinitionURI(&uris, "SessionRecord.xsd");
    int code = 0;
    ASSERT_EQ(writeHeader(context.get(), 1700000000000LL, "recorder", kRoundTripNameSpace, spaces,
                          uris, kRoundTripDocId, nullptr, &code),
              0)
        << code;
    freeListNameSpaceInfo(&spaces);
    freeListServiceDefinitionURI(&uris);
    // Each type is built once and shared by 500 records, so both must outlive the loop.
    FNFType* types[2] = {makeSampleType(0), makeSampleType(1)};
    for (int i = 0; i < kRecords; ++i) {
        // The values depend only on the type index and i, which lets the reading test build the
        // same ones again for comparison.
        IPDRDataNode* values = makeSampleValues(i % 2, i);
        FNFData* record = newFNFData();
        ASSERT_EQ(createFNFData(context.get(), types[i % 2], values, record, &code), 0) << code;
        ASSERT_EQ(writeIPDR(context.get(), record, &code), 0) << i << ": " << code;
        // This must leave the values and the type alone: the values are freed on the next line and
        // the type is used again two records later.
        freeFNFData(record);
        freeSampleValues(values);
    }
    freeFNFType(types[0]);
    freeFNFType(types[1]);
    ASSERT_EQ(writeDocEnd(context.get(), &code), 0) << code;
    // The two descriptors have the ids 1 and 2, and the count stays at 3 however many records
    // follow.
    EXPECT_EQ(context->descriptorCount, 3);
    EXPECT_EQ(context->IPDRErrorList, nullptr);
}

class XdrRoundTrip : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(XdrRoundTrip, ThousandRecordsOfTwoTypesReadBackIdentical) {
    const std::string version = GetParam();
    onu::testing::TempDir dir;
    const std::string path = (dir / "doc.xdr").string();
    const int64_t before = static_cast<int64_t>(std::time(nullptr)) * 1000;
    writeSampleDocument(path, XDR, version);
    // A failed ASSERT inside the helper only leaves the helper, so the test has to stop by itself.
    if (HasFatalFailure()) return;

    FILE* stream = std::fopen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    ContextPtr context(makeContext(stream, XDR, false, ""));
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    ASSERT_EQ(readHeader(context.get(), header, &code), 0) << code;
    // The context was made with an empty version, so a match shows that readHeader filled it in
    // from the document.
    EXPECT_EQ(context->version, version);
    EXPECT_EQ(header->ipdrRecorderInfo.value_or(""), "recorder");
    // The start time is expected 28800000 ms, eight hours, below the one passed to writeHeader:
    // 1699971200000.
    EXPECT_EQ(header->startTime, 1700000000000LL - 28800000);
    EXPECT_EQ(header->defaultNameSpaceURI, kRoundTripNameSpace);
    EXPECT_EQ(header->docId.value_or(""), kRoundTripDocId);
    ASSERT_EQ(countListNameSpaceInfo(header->nameSpaceInfo), 2);
    EXPECT_EQ(header->nameSpaceInfo->next->ID, "ex");
    EXPECT_EQ(header->nameSpaceInfo->next->URI, "urn:example");
    ASSERT_NE(header->serviceDefinitionURI, nullptr);
    EXPECT_EQ(header->serviceDefinitionURI->next->text, "SessionRecord.xsd");
    freeIPDRHeader(header);

    // The loop has no bound of its own: a null record ends it, and that must happen at exactly i =
    // 1000. A surplus record stops at the ASSERT_LT.
    for (int i = 0;; ++i) {
        FNFData* record = newFNFData();
        ASSERT_EQ(readIPDR(context.get(), &record, &code), 0) << i << ": " << code;
        if (record == nullptr) {
            EXPECT_EQ(i, kRecords);
            break;
        }
        ASSERT_LT(i, kRecords);
        const int typeIndex = i % 2;
        EXPECT_EQ(record->typeName_, typeIndex == 0 ? "UsageRecord" : "SessionRecord");
        EXPECT_EQ(attributeNames(record->attributeList_), expectedNames(typeIndex));
        IPDRDataNode* expected = makeSampleValues(typeIndex, i);
        // Only the expected side goes through xdrReadBackCode, since the read values already have
        // the type codes the reader gave them.
        EXPECT_EQ(describeValues(record->dataList_), describeValues(expected, xdrReadBackCode))
            << "record " << i;
        freeSampleValues(expected);
        freeIPDRRecordValues(record->dataList_);
        freeFNFData(record);
        // One differing record is enough; going on could repeat the message for hundreds more.
        if (HasFailure()) return;
    }
    EXPECT_EQ(context->descriptorCount, 3);
    // With two record types this comes to 1002, whereas the count in the document end covers the
    // 1000 records alone.
    EXPECT_EQ(context->IPDRCount.ipdrRecordCount, kRecords + 2);

    DocEnd end{};
    ASSERT_EQ(readDocEnd(context.get(), &end, &code), 0) << code;
    EXPECT_EQ(end.count, kRecords);
    // The end time is UTC, like the start time: within a minute of the system clock.
    const int64_t after = static_cast<int64_t>(std::time(nullptr)) * 1000 + 1000;
    // time() cuts to whole seconds, which is why the upper bound has 1000 ms added: an end time of
    // 12900 ms seen at second 12 still lies below 13000.
    EXPECT_GE(end.endTime, before - 60000);
    EXPECT_LE(end.endTime, after);
    EXPECT_EQ(context->DocState, UNREADABLE);
    FNFData* record = newFNFData();
    // After the document end the state is UNREADABLE, and a further read is refused with an error
    // instead of yielding another null record.
    EXPECT_EQ(readIPDR(context.get(), &record, &code), 2);
    EXPECT_EQ(code, 16);
    freeFNFData(record);
}

TEST_P(XdrRoundTrip, ReadDescriptorsWriteBackToTheSameBytes) {
    // A record read back can be written again: its descriptor has the same bytes.
    const std::string version = GetParam();
    onu::testing::TempDir dir;
    const std::string path = (dir / "doc.xdr").string();
    writeSampleDocument(path, XDR, version);
    if (HasFatalFailure()) return;

    FILE* stream = std::fopen(path.c_str(), "r");
    ContextPtr reader(makeContext(stream, XDR, false, ""));
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    ASSERT_EQ(readHeader(reader.get(), header, &code), 0);
    freeIPDRHeader(header);
    std::vector<Bytes> rewritten;
    // The first two records are one of each type, so they bring both descriptors.
    for (int i = 0; i < 2; ++i) {
        FNFData* record = newFNFData();
        ASSERT_EQ(readIPDR(reader.get(), &record, &code), 0) << code;
        ASSERT_NE(record, nullptr);
        // A fresh stream for each descriptor, so that writtenBytes returns this one element and
        // nothing else.
        ContextPtr writer = scratchWriter(version);
        RecordDescriptor* descriptor = newRecordDescriptor();
        // Ids 1 and 2, in the order in which the types first appear in the document.
        descriptor->descriptorID_ = i + 1;
        descriptor->typeName_ = record->typeName_;
        descriptor->attributeList_ = record->attributeList_;
        descriptor->definitionList_ = record->definitionList_;
        ASSERT_EQ(writeRecordDescriptorHelper(writer.get(), descriptor, &code), 0) << code;
        // The lists are borrowed from the record. Without these two resets freeRecordDescriptor
        // would release them and freeFNFData would do so again.
        descriptor->attributeList_ = nullptr;
        descriptor->definitionList_ = nullptr;
        freeRecordDescriptor(descriptor);
        rewritten.push_back(writtenBytes(writer.get()));
        freeIPDRRecordValues(record->dataList_);
        freeFNFData(record);
    }
    // Find each rewritten descriptor element in the original document.
    FILE* original = std::fopen(path.c_str(), "rb");
    Bytes bytes;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(original)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(original);
    for (const Bytes& d : rewritten) {
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), d.begin(), d.end()), bytes.end());
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, XdrRoundTrip, ::testing::Values("3.1", "3.5"),
                         [](const auto& info) {
                             // Test names may not contain a dot, so the version text cannot serve
                             // as the name.
                             return std::string(info.param) == "3.1" ? "V31" : "V35";
                         });
