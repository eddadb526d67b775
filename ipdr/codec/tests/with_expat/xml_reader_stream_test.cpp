// XML reader reading a document a record at a time: memory holds one parsed record, not the
// document; a stream that cannot be read twice is held whole; a document that changes after
// its header was read fails where the reader reaches the change.
#include <expat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ipdr/document.h"
#include "ipdr/xml_reader.h"
#include "sample_records.h"
#include "xml_test_support.h"

namespace ipdr::testing {
namespace {

const std::string& kStreamHead = kPlainDocumentHead;

std::string document(int records) {
    std::string text = kStreamHead;
    for (int i = 0; i < records; ++i) {
        text += " <IPDR xsi:type=\"T\">\n<seqNum>" + std::to_string(i) + "</seqNum>\n<a>" +
                std::to_string(i) + "</a>\n<s><m>x</m><m>y</m></s>\n</IPDR>\n";
    }
    return text + "<IPDRDoc.End count=\"" + std::to_string(records) +
           "\" endTime=\"2020-01-02T04:00:00.000Z\"></IPDRDoc.End>\n</IPDRDoc>\n";
}

int queued(const IPDRCommonParameters* ctx) {
    int n = 0;
    for (const ListXMLFNFData* r = ctx->XMLRecordList; r != nullptr; r = r->next) ++n;
    return n;
}

// Reads every record; returns how many, the largest queue seen and the last result and code.
struct ReadAll {
    int records = 0;
    int largestQueue = 0;
    int result = 0;
    int code = 0;
    std::string values;
};

ReadAll readAll(IPDRCommonParameters* ctx) {
    ReadAll all;
    for (;;) {
        all.largestQueue = std::max(all.largestQueue, queued(ctx));
        FNFData* r = newFNFData();
        all.result = readIPDR(ctx, &r, &all.code);
        all.largestQueue = std::max(all.largestQueue, queued(ctx));
        if (all.result != 0 || r == nullptr) {
            freeRecord(r);
            return all;
        }
        ++all.records;
        all.values += describeValues(r->dataList_);
        freeRecord(r);
    }
}

// A context reading the file (or, with `stream`, that stream instead) whose header is read;
// released with everything it holds.
struct OpenDocument {
    explicit OpenDocument(const XmlFile& file, FILE* stream = nullptr)
        : ctx(file.readContext("3.5")) {
        if (stream != nullptr) {
            std::fclose(ctx->StreamHandle);
            ctx->StreamHandle = stream;
        }
        EXPECT_EQ(readHeader(ctx, header, &code), 0) << code;
    }
    ~OpenDocument() {
        freeListSchemaNameSpace(&header->schemaNameSpace);
        freeIPDRHeader(header);
        freeIPDRCommonParameters(ctx);
    }
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    IPDRCommonParameters* ctx;
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
};

TEST(XmlReaderStream, OneRecordAtATimeWhateverTheDocumentsLength) {
    XmlFile file;
    file.write(document(3000));
    OpenDocument doc(file);
    EXPECT_EQ(queued(doc.ctx), 0);
    ReadAll all = readAll(doc.ctx);
    EXPECT_EQ(all.result, 0) << all.code;
    EXPECT_EQ(all.records, 3000);
    EXPECT_LE(all.largestQueue, 1);
    DocEnd end{};
    EXPECT_EQ(readDocEnd(doc.ctx, &end, &doc.code), 0);
    EXPECT_EQ(end.count, 3000);
}

// A pipe cannot be read twice: the document is read as a whole and gives the same records.
TEST(XmlReaderStream, AStreamReadOnceGivesTheSameRecords) {
    XmlFile file;
    file.write(document(20));
    ReadAll expected;
    {
        OpenDocument fromFile(file);
        expected = readAll(fromFile.ctx);
    }
    // The document fits in the pipe's buffer: it is written whole before it is read.
    const std::string text = file.text();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(ends[1]);
    OpenDocument fromPipe(file, fdopen(ends[0], "r"));
    EXPECT_EQ(queued(fromPipe.ctx), 20);
    const ReadAll piped = readAll(fromPipe.ctx);
    EXPECT_EQ(piped.result, 0);
    EXPECT_EQ(piped.records, 20);
    EXPECT_EQ(piped.values, expected.values);
}

// The document was checked when its header was read; one cut short afterwards hands out the
// records before the cut, then fails with the parser's code and is closed.
TEST(XmlReaderStream, ADocumentCutAfterItsHeaderFailsWhereTheCutIs) {
    XmlFile file;
    const std::string whole = document(400);
    file.write(whole);
    OpenDocument doc(file);
    IPDRCommonParameters* ctx = doc.ctx;
    const size_t cut = whole.find(" <IPDR", whole.size() / 2) + 10;
    ASSERT_EQ(truncate(file.path().c_str(), static_cast<off_t>(cut)), 0);
    ReadAll all = readAll(ctx);
    EXPECT_EQ(all.result, 2);
    EXPECT_EQ(all.code, 200 + XML_ERROR_UNCLOSED_TOKEN);
    EXPECT_GT(all.records, 150);
    EXPECT_LT(all.records, 400);
    EXPECT_EQ(ctx->DocState, UNREADABLE);
    EXPECT_EQ(ctx->pExceptionStructure->functionName, "readIPDRXMLRecordHelper");
}

}  // namespace
}  // namespace ipdr::testing
