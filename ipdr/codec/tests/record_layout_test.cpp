// Record layouts write what createFNFData and writeIPDR write: the same bytes, counters and
// recorded warnings and failures, whatever the layout settled on its first record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipdr/record_layout.h"
#include "sample_records.h"
#include "xdr_test_support.h"
#include "xml_test_support.h"

using namespace ipdr::testing;

namespace {

const char* kLayoutNameSpace = "http://www.ipdr.org/namespaces/ipdr";
const char* kLayoutDocId = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

// What a document context shows after the records: bytes, counters, warnings, failure.
struct Outcome {
    Bytes bytes;
    int32_t records = 0;
    int32_t descriptors = 0;
    std::vector<std::string> warnings;  // "code label record"
    std::string failure;
    std::vector<int> results;  // per record: create result * 10 + write result + 1 (0: none)
    bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& o) {
    std::string text = std::to_string(o.bytes.size()) + " bytes, records " +
                       std::to_string(o.records) + ", descriptors " +
                       std::to_string(o.descriptors) + ", failure " + o.failure + ", warnings:";
    for (const std::string& w : o.warnings) text += " [" + w + "]";
    return text;
}

// A context writing a document whose header is written.
ContextPtr documentWithHeader(int docType, const std::string& version) {
    ContextPtr context(makeContext(std::tmpfile(), docType, true, version));
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "Sample.xsd");
    int code = 0;
    EXPECT_EQ(writeHeader(context.get(), 1700000000000LL, "recorder", kLayoutNameSpace, nullptr,
                          uris, kLayoutDocId, nullptr, &code),
              0);
    freeListServiceDefinitionURI(&uris);
    return context;
}

// Writes the records of `plan` (sample type index per record) on a new context, through
// layouts or through createFNFData and writeIPDR. `mangle` may change a record's values.
Outcome writeRecords(int docType, const std::string& version, const std::vector<int>& plan,
                     bool throughLayouts, void (*mangle)(int record, IPDRDataNode* values)) {
    ContextPtr context = documentWithHeader(docType, version);
    int code = 0;
    FNFType* types[2] = {makeSampleType(0), makeSampleType(1)};
    ipdr::RecordLayout usage(makeSampleType(0));
    ipdr::RecordLayout session(makeSampleType(1));
    Outcome outcome;
    for (size_t i = 0; i < plan.size(); ++i) {
        IPDRDataNode* values = makeSampleValues(plan[i], static_cast<int>(i));
        if (mangle != nullptr) mangle(static_cast<int>(i), values);
        int created;
        int written = -1;
        if (throughLayouts) {
            ipdr::RecordLayout& layout = plan[i] == 0 ? usage : session;
            FNFData record{};
            created = layout.createRecord(context.get(), values, &record, &code);
            if (created != 2) written = layout.writeRecord(context.get(), &record, &code);
            layout.releaseRecord(&record);
        } else {
            FNFData* record = newFNFData();
            created = createFNFData(context.get(), types[plan[i]], values, record, &code);
            if (created != 2) written = writeIPDR(context.get(), record, &code);
            freeFNFData(record);
        }
        outcome.results.push_back(created * 10 + written + 1);
        freeSampleValues(values);
    }
    freeFNFType(types[0]);
    freeFNFType(types[1]);
    outcome.bytes = writtenBytes(context.get());
    if (docType == XML) {
        // The header and every record carry the time they were written at.
        const std::string text = maskTimes(std::string(outcome.bytes.begin(), outcome.bytes.end()));
        outcome.bytes.assign(text.begin(), text.end());
    }
    outcome.records = context->IPDRCount.ipdrRecordCount;
    outcome.descriptors = context->descriptorCount;
    for (IPDRErrorNode* w = context->IPDRErrorList; w != nullptr; w = w->next) {
        outcome.warnings.push_back(std::to_string(w->errorCode) + " " + w->functionName + " " +
                                   std::to_string(w->IPDRCount.ipdrRecordCount));
    }
    const ExceptionStructure* e = context->pExceptionStructure;
    outcome.failure = std::to_string(e->errorCode) + " " + e->functionName;
    return outcome;
}

// Types A, B, A, ... in runs of different lengths: every descriptor and its reuse.
std::vector<int> mixedPlan() {
    std::vector<int> plan;
    for (int i = 0; i < 60; ++i) plan.push_back(i % 7 == 3 || i % 5 == 0 ? 1 : 0);
    return plan;
}

TEST(RecordLayout, WritesTheSameDocumentAsCopiedRecords) {
    struct Case {
        int docType;
        const char* version;
    };
    for (const Case& c : {Case{XDR, "3.5"}, Case{XDR, "3.1"}, Case{XML, "3.5"}}) {
        testing::internal::CaptureStdout();  // the XML writer traces every value
        Outcome copied = writeRecords(c.docType, c.version, mixedPlan(), false, nullptr);
        Outcome layouts = writeRecords(c.docType, c.version, mixedPlan(), true, nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(layouts, copied) << c.docType << " " << c.version << "\n"
                                   << describe(layouts) << "\n"
                                   << describe(copied);
        EXPECT_EQ(copied.records, 61);
    }
}

// A value of a code no IPDR type has is written as an empty value (zero); a record whose
// values do not pair with the layout's attributes fails in the check, every time.
void mangleValues(int record, IPDRDataNode* values) {
    const bool usage = values->next != nullptr && values->next->typeCode_ == UNSIGNED_HYPER;
    if (usage && record % 4 == 1) values->next->next->typeCode_ = 0x77;  // "delta", a scalar
    if (record == 57) {
        IPDRDataNode* last = values;
        while (last->next->next != nullptr) last = last->next;
        IPDRDataNode* dropped = last->next;
        last->next = nullptr;
        freeSampleValues(dropped);
    }
}

TEST(RecordLayout, OddValuesAndFailedChecksMatchCopiedRecords) {
    for (int docType : {XDR, XML}) {
        testing::internal::CaptureStdout();
        Outcome copied = writeRecords(docType, "3.5", mixedPlan(), false, mangleValues);
        Outcome layouts = writeRecords(docType, "3.5", mixedPlan(), true, mangleValues);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(layouts, copied) << describe(layouts) << "\n" << describe(copied);
        EXPECT_EQ(copied.results[57], 20);  // createFNFData failed, nothing written
    }
}

// A type name that is no IPDR type is a warning of every record, not only of the first.
TEST(RecordLayout, TypeCheckWarningsAreRecordedForEveryRecord) {
    auto run = [](bool throughLayouts) {
        ContextPtr context = documentWithHeader(XDR, "3.5");
        int code = 0;
        FNFType* type = makeSampleType(0);
        type->attributeList_->pAttributeDescriptor->attributeType = "date";
        ipdr::RecordLayout layout(makeSampleType(0));
        layout.type()->attributeList_->pAttributeDescriptor->attributeType = "date";
        std::vector<int> results;
        for (int i = 0; i < 3; ++i) {
            IPDRDataNode* values = makeSampleValues(0, i);
            if (throughLayouts) {
                FNFData record{};
                results.push_back(layout.createRecord(context.get(), values, &record, &code));
                layout.releaseRecord(&record);
            } else {
                FNFData* record = newFNFData();
                results.push_back(createFNFData(context.get(), type, values, record, &code));
                freeFNFData(record);
            }
            freeSampleValues(values);
        }
        freeFNFType(type);
        return std::make_pair(results, countListIPDRError(context->IPDRErrorList));
    };
    EXPECT_EQ(run(true), run(false));
    EXPECT_EQ(run(true).second, 3);
}

// writeIPDR lends a record to the element it writes where a copy would hold the same; a value
// of a code no IPDR type has is still written as its copy had it: empty, as zero.
TEST(RecordLayout, ARecordWrittenDirectlyWritesWhatItsCopyWrote) {
    auto write = [](int32_t deltaCode) {
        ContextPtr context = documentWithHeader(XDR, "3.5");
        FNFType* type = makeSampleType(0);
        IPDRDataNode* values = makeSampleValues(0, 3);
        FNFData* record = newFNFData();
        int code = 0;
        EXPECT_EQ(createFNFData(context.get(), type, values, record, &code), 0);
        record->dataList_->next->next->typeCode_ = deltaCode;  // "delta", a scalar
        record->dataList_->next->next->value_.IPDRLongLong_ = deltaCode == 0 ? 0 : -77;
        EXPECT_EQ(writeIPDR(context.get(), record, &code), 0) << code;
        freeFNFData(record);
        freeSampleValues(values);
        freeFNFType(type);
        return writtenBytes(context.get());
    };
    EXPECT_EQ(write(0x77), write(0));
}

// What a layout settled belongs to one document: a second document gets its own descriptor.
TEST(RecordLayout, ASecondDocumentAnnouncesTheLayoutAgain) {
    ipdr::RecordLayout layout(makeSampleType(0));
    std::vector<Bytes> documents;
    for (int d = 0; d < 2; ++d) {
        ContextPtr context = documentWithHeader(XDR, "3.5");
        int code = 0;
        for (int i = 0; i < 2; ++i) {
            IPDRDataNode* values = makeSampleValues(0, i);
            FNFData record{};
            EXPECT_EQ(layout.createRecord(context.get(), values, &record, &code), 0);
            EXPECT_EQ(layout.writeRecord(context.get(), &record, &code), 0);
            layout.releaseRecord(&record);
            freeSampleValues(values);
        }
        EXPECT_EQ(context->descriptorCount, 2);
        documents.push_back(writtenBytes(context.get()));
    }
    EXPECT_EQ(documents[0], documents[1]);
}

}  // namespace
