// Input-data document writer: whole documents from input files, and failed documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ipdr/document.h"
#include "ipdr/export/doc_to_csv.h"
#include "ipdr/export/document_writer.h"
#include "onu/testing/temp_root.h"

namespace {

const std::string kDocumentSchema =
    std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/VoIP3.5-A.0.xsd";
const std::string kDocumentSample =
    std::string(ONU_SOURCE_DIR) + "/samples/ipdr/input/voip-calls.csv";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sample input with the schema named by its absolute path, and `extra` record lines.
std::string sampleInput(const onu::testing::TempDir& dir, const std::string& extra = "",
                        const std::string& nameSpace = "VOIP$http://www.ipdr.org/namespaces/VoIP",
                        const std::string& name = "input.csv") {
    std::string sample = readAll(kDocumentSample);
    size_t firstLineEnd = sample.find('\n');
    size_t secondLineEnd = sample.find('\n', firstLineEnd + 1);
    std::string content =
        kDocumentSchema + "\n" + nameSpace + "\n" + sample.substr(secondLineEnd + 1) + extra;
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

int write(int docType, const std::string& input, const std::string& document) {
    const char* inputs[] = {input.c_str(), nullptr};
    return writeIPDRDocument(docType, inputs, document.c_str());
}

// The document's header as the document API reads it back, and its records decoded to input
// data lines (the reader's file, less its three header lines).
struct ReadBack {
    std::string recorder;
    int64_t startTime = 0;
    std::string docId;
    std::vector<std::string> serviceDefinitions;
    std::vector<std::string> nameSpaces;  // "ID=URI"
    std::vector<std::string> records;
};

ReadBack readBack(int docType, const std::string& document, const onu::testing::TempDir& dir) {
    ReadBack out;
    IPDRCommonParameters* context = newIPDRCommonParameters();
    int code = 0;
    populateReadIPDRCommonParam(context, &code);
    context->DocType = docType;
    context->StreamHandle = std::fopen(document.c_str(), "r");
    IPDRHeader* header = newIPDRHeader();
    EXPECT_EQ(readHeader(context, header, &code), 0) << code;
    out.recorder = header->ipdrRecorderInfo.value_or("");
    out.startTime = header->startTime;
    out.docId = header->docId.value_or("");
    for (ListServiceDefinitionURI* u = header->serviceDefinitionURI; u; u = u->next)
        out.serviceDefinitions.push_back(u->text);
    for (ListNameSpaceInfo* n = header->nameSpaceInfo; n; n = n->next)
        out.nameSpaces.push_back(n->ID + "=" + n->URI);
    if (header->schemaNameSpace) freeListSchemaNameSpace(&header->schemaNameSpace);
    freeIPDRHeader(header);
    freeIPDRCommonParameters(context);

    const std::string folder = (dir / "decoded").string();
    std::filesystem::create_directories(folder);
    testing::internal::CaptureStdout();
    EXPECT_EQ(readIPDRDocument(docType, document.c_str(), folder.c_str()), 0);
    testing::internal::GetCapturedStdout();
    std::istringstream lines(readAll(folder + "/VoIP-Type.csv"));
    int n = 0;
    for (std::string line; std::getline(lines, line); ++n)
        if (n >= 3) out.records.push_back(line);
    return out;
}

// The sample's record lines.
std::vector<std::string> sampleRecords() {
    std::istringstream lines(readAll(kDocumentSample));
    std::vector<std::string> out;
    int n = 0;
    for (std::string line; std::getline(lines, line); ++n)
        if (n >= 3) out.push_back(line);
    return out;
}

int64_t msNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What a written document holds: the header the writer gives it (recorder, start time, a
// version-1 UUID, the input's schema and namespace) and every record of the input, value for
// value. The schema readers fix the document version once per process, so each case writes
// one document.
void expectSampleDocument(int docType, const std::string& name) {
    onu::testing::TempRoot root;
    std::string input = sampleInput(root);
    const std::string document = (root / name).string();
    const int64_t before = msNow();
    testing::internal::CaptureStdout();
    EXPECT_EQ(write(docType, input, document), 0);
    std::string progress = testing::internal::GetCapturedStdout();
    const int64_t after = msNow();
    // "\t[n]" after each record (the XML writer's traces may stand between them).
    size_t at = 0;
    for (const char* mark : {"\t[0]", "\t[1]", "\t[2]"}) {
        at = progress.find(mark, at);
        ASSERT_NE(at, std::string::npos) << mark << " in " << progress;
    }
    EXPECT_EQ(progress.find("\t[3]"), std::string::npos);

    ReadBack doc = readBack(docType, document, root);
    EXPECT_EQ(doc.recorder, "Varnholt-IPDRDoc");
    // The start time is the time of writing, in UTC. XDR carries it to the millisecond; the
    // XML text takes its seconds from the clock as the header is written and only its
    // milliseconds from the start time, so a header written just after a second turns reads
    // up to 999 ms late: XML is held to the seconds of the run.
    if (docType == 1) {
        EXPECT_GE(doc.startTime, before - before % 1000);
        EXPECT_LE(doc.startTime, after - after % 1000 + 999);
    } else {
        EXPECT_GE(doc.startTime, before);
        EXPECT_LE(doc.startTime, after);
    }
    EXPECT_EQ(doc.docId.size(), 36u);
    EXPECT_EQ(doc.docId[14], '1') << doc.docId;  // a version-1 UUID
    EXPECT_EQ(doc.serviceDefinitions, std::vector<std::string>{kDocumentSchema});
    EXPECT_NE(std::find(doc.nameSpaces.begin(), doc.nameSpaces.end(),
                        "VOIP=http://www.ipdr.org/namespaces/VoIP"),
              doc.nameSpaces.end());
    EXPECT_EQ(doc.records, sampleRecords());
}

TEST(WriterDocument, WritesXdrDocumentFromTheSampleInput) {
    expectSampleDocument(0, "doc.xdr");
}

TEST(WriterDocument, WritesXmlDocumentFromTheSampleInput) {
    expectSampleDocument(1, "doc.xml");
}

TEST(WriterDocument, OtherDocumentTypesWriteXdr) {
    onu::testing::TempRoot root;
    ASSERT_EQ(write(7, sampleInput(root), (root / "doc").string()), 0);
    std::string doc = readAll((root / "doc").string());
    ASSERT_FALSE(doc.empty());
    EXPECT_NE(doc.rfind("<?xml", 0), 0u);
}

// Writes a document that must fail; returns the printed output.
std::string writeFailing(const std::string& input, const std::string& document) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(write(0, input, document), 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(document));
    return out;
}

TEST(WriterDocument, BadRecordLineRemovesTheDocument) {
    onu::testing::TempRoot root;
    std::string out =
        writeFailing(sampleInput(root, "+1,h,1,,c,1,x,1,2,3,4,,,5,6,,,,,200,,,,(PCMU,\n"),
                     (root / "doc.xdr").string());
    EXPECT_NE(out.find("errorCode = 66"), std::string::npos) << out;
    EXPECT_NE(out.find("functionName = printRecords"), std::string::npos) << out;
}

// CR LF, LF and a lone CR all end a record line, and blank lines are no records: the sample's
// three records with every kind of line end and blank lines around them give three records.
TEST(WriterDocument, EveryLineEndEndsARecordAndBlankLinesAreSkipped) {
    onu::testing::TempRoot root;
    std::string input = sampleInput(root);
    std::string text = readAll(input);
    size_t records = text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1;
    std::string header = text.substr(0, records);
    std::string body = text.substr(records);
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = body.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(body.substr(start, end - start));
    ASSERT_EQ(lines.size(), 3u);
    std::ofstream(input, std::ios::binary)
        << header << "\n \t\r\n"
        << lines[0] << "\r" << lines[1] << "\r\n\r\n\r" << lines[2] << "\n\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(write(0, input, (root / "doc.xdr").string()), 0);
    std::string progress = testing::internal::GetCapturedStdout();
    EXPECT_NE(progress.find("\t[0]\t[1]\t[2]"), std::string::npos) << progress;
    EXPECT_EQ(progress.find("\t[3]"), std::string::npos) << progress;
}

TEST(WriterDocument, InputAndNamespaceFailuresRemoveTheDocument) {
    onu::testing::TempRoot root;
    struct Case {
        const char* what;
        std::string input;
        const char* code;
    };
    const Case cases[] = {
        {"missing input", (root / "missing.csv").string(), "errorCode = 20"},
        {"namespace without ID that is not the IPDR namespace",
         sampleInput(root, "", "http://www.ipdr.org/namespaces/VoIP", "a.csv"), "errorCode = 86"},
        {"namespace with ID that is the IPDR namespace",
         sampleInput(root, "", "VOIP$http://www.ipdr.org/namespaces/ipdr", "b.csv"),
         "errorCode = 91"},
    };
    // Every case fails before a header is written, so one process can run them all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = writeFailing(c.input, (root / "doc.xdr").string());
        EXPECT_NE(out.find(c.code), std::string::npos) << out;
    }
}

TEST(WriterDocument, UncreatableDocumentFails) {
    onu::testing::TempRoot root;
    EXPECT_EQ(write(0, sampleInput(root), (root / "no/such/dir/doc.xdr").string()), 2);
    EXPECT_EQ(writeIPDRDocument(0, nullptr, nullptr), 2);
}

}  // namespace
