// Input-data document writer: whole documents from input files, and failed documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ipdr/export/document_writer.h"
#include "onu/testing/temp_root.h"

namespace {

const std::string kSchema = std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/VoIP3.5-A.0.xsd";
const std::string kSample = std::string(ONU_SOURCE_DIR) + "/samples/ipdr/input/voip-calls.csv";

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
    std::string sample = readAll(kSample);
    size_t firstLineEnd = sample.find('\n');
    size_t secondLineEnd = sample.find('\n', firstLineEnd + 1);
    std::string content =
        kSchema + "\n" + nameSpace + "\n" + sample.substr(secondLineEnd + 1) + extra;
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

int write(int docType, const std::string& input, const std::string& document) {
    const char* inputs[] = {input.c_str(), nullptr};
    return writeIPDRDocument(docType, inputs, document.c_str());
}

// The schema readers fix the document version once per process, so each case writes one
// document.
TEST(WriterDocument, WritesXdrDocumentFromTheSampleInput) {
    onu::testing::TempRoot root;
    std::string input = sampleInput(root);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write(0, input, (root / "doc.xdr").string()), 0);
    std::string progress = testing::internal::GetCapturedStdout();
    EXPECT_NE(progress.find("\t[0]\t[1]\t[2]"), std::string::npos) << progress;
    EXPECT_EQ(progress.find("\t[3]"), std::string::npos);
    EXPECT_GT(std::filesystem::file_size(root / "doc.xdr"), 100u);
}

TEST(WriterDocument, WritesXmlDocumentFromTheSampleInput) {
    onu::testing::TempRoot root;
    std::string input = sampleInput(root);
    EXPECT_EQ(write(1, input, (root / "doc.xml").string()), 0);
    std::string xml = readAll((root / "doc.xml").string());
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("18446744073709551615"), std::string::npos);
    EXPECT_NE(xml.find("9007199254740993"), std::string::npos);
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
