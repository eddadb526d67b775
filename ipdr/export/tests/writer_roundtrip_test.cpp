// Round trip as processes: the exporter files an XDR and an XML document from the sample
// input data, and the document-to-CSV reader turns each back into the same cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "exporter_process.h"
#include "ipdr/export/doc_to_csv.h"
#include "ipdr/export/document_writer.h"
#include "onu/testing/emulator.h"
#include "onu/testing/temp_root.h"

namespace fs = std::filesystem;

namespace {

const std::string kRoundTripSchema =
    std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/VoIP3.5-A.0.xsd";
const std::string kRoundTripSample =
    std::string(ONU_SOURCE_DIR) + "/samples/ipdr/input/voip-calls.csv";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Runs the document-to-CSV reader program; its exit status.
int runReader(const std::vector<std::string>& args, const fs::path& scratch) {
    std::vector<std::string> all = exporter_test::programCommand(IPDR_DOC_TO_CSV_PATH);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (scratch / "reader.out").string();
    // Standard output and standard error share one open file, so neither writes over the other.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int wstatus = 0;
        if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) status = WEXITSTATUS(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

class WriterRoundTrip : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(scratch_);
        fs::create_directories(out_);
        // The sample with its schema named by absolute path, so that any working directory
        // finds it.
        std::vector<std::string> sample = lines(exporter_test::readFile(kRoundTripSample));
        sampleLines_ = sample;
        std::string text = kRoundTripSchema + "\n";
        for (size_t i = 1; i < sample.size(); ++i) text += sample[i] + "\n";
        exporter_test::writeFile(input_, text);
    }

    // Files the sample in the encoding; the document's path.
    fs::path file(int encoding, const std::string& name) {
        std::string option = (root_ / "var/tmp/ipdr").string() + "/";
        std::string dir = encoding == 0 ? "/report/XDR/" : "/report/XML/";
        auto run =
            exporter_test::runExporter({"-a", "g1", "-c", option, "-d", dir + name, "-e",
                                        std::to_string(encoding), "-f", "x", "-i", input_.string()},
                                       scratch_);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return root_ / "var/tmp/ipdr/g1" / (dir.substr(1) + name);
    }

    // Decodes the document and compares the reader's file with the sample, line by line
    // (the first line names the schema as the document header does).
    void expectSameCells(const fs::path& document, const char* docType, bool validate) {
        std::vector<std::string> args{document.string(), "-doctype", docType, "-outFiledir",
                                      out_.string() + "/"};
        if (validate) args.push_back("-schemavalidation");
        ASSERT_EQ(runReader(args, scratch_), 0) << exporter_test::readFile(scratch_ / "reader.out");
        std::vector<std::string> decoded = lines(exporter_test::readFile(out_ / "VoIP-Type.csv"));
        ASSERT_EQ(decoded.size(), sampleLines_.size());
        EXPECT_EQ(decoded[0].substr(0, kRoundTripSchema.size()), kRoundTripSchema);
        for (size_t i = 1; i < decoded.size(); ++i) EXPECT_EQ(decoded[i], sampleLines_[i]);
    }

    onu::testing::TempRoot root_;
    fs::path scratch_ = root_ / "scratch";
    fs::path out_ = root_ / "decoded";
    fs::path input_ = scratch_ / "voip-calls.csv";
    std::vector<std::string> sampleLines_;
};

TEST_F(WriterRoundTrip, XdrDocumentDecodesToTheSameCells) {
    fs::path document = file(0, "d1.xdr");
    ASSERT_TRUE(fs::exists(document));
    expectSameCells(document, "XDR", false);
}

// The CSV read back from an XML document is the input that gives the same document, as from
// XDR: ISO times, dotted addresses and arrays of one element come back in the writer's
// syntax, and FLOAT and DOUBLE values keep every digit (the XML document holds their
// shortest exact texts), special values included.
TEST_F(WriterRoundTrip, XmlDocumentIsWellFormedAndDecodesToTheSameCells) {
    std::string third = sampleLines_[5];
    const std::string floats = ",-0.5,1e+300,";
    const size_t at = third.find(floats);
    ASSERT_NE(at, std::string::npos);
    for (const char* values : {",1e-07,0.1234567890123,", ",-inf,nan,", ",3.4028235e+38,-0,"}) {
        sampleLines_.push_back(third.substr(0, at) + values + third.substr(at + floats.size()));
    }
    std::string text = exporter_test::readFile(input_);
    for (size_t i = 6; i < sampleLines_.size(); ++i) text += sampleLines_[i] + "\n";
    exporter_test::writeFile(input_, text);
    for (const char* docType : {"XML", "XDR"}) {
        SCOPED_TRACE(docType);
        fs::path document = file(docType[1] == 'M' ? 1 : 0, std::string("d1.") + docType);
        ASSERT_TRUE(fs::exists(document));
        if (docType[1] == 'M') {
            EXPECT_TRUE(exporter_test::xmllintAccepts(document));
        }
        expectSameCells(document, docType, false);
    }
}

// The reader's failures end the run with an error and a message; the output folder given
// without its separator is a folder all the same.
TEST_F(WriterRoundTrip, ReaderFailuresAndTheOutputFolder) {
    fs::path document = file(0, "d1.xdr");
    const std::string bytes = exporter_test::readFile(document);
    auto read = [&](const fs::path& doc, const char* docType, const fs::path& out) {
        int status =
            runReader({doc.string(), "-doctype", docType, "-outFiledir", out.string()}, scratch_);
        return std::make_pair(status, exporter_test::readFile(scratch_ / "reader.out"));
    };

    // The output folder named without "/" at its end.
    auto plain = read(document, "XDR", out_);
    EXPECT_EQ(plain.first, 0) << plain.second;
    EXPECT_TRUE(fs::exists(out_ / "VoIP-Type.csv"));

    struct Case {
        const char* what;
        std::string document;  // the document's bytes
        const char* docType;
        fs::path out;
        std::string message;
    };
    std::string lineBreak = exporter_test::readFile(file(1, "d2.xml"));
    lineBreak.replace(lineBreak.find("b7c2@onu-7"), 10, "b7c2&#10;onu-7");
    std::string otherSchema = bytes;
    otherSchema.replace(otherSchema.find("VoIP3.5-A.0.xsd"), 15, "VoIP3.5-X.0.xsd");
    const Case cases[] = {
        {"a header that is no IPDR header", "not an IPDR document at all", "XDR", out_,
         "functionName = readHeader"},
        {"a schema that cannot be read", otherSchema, "XDR", out_,
         "functionName = generateSchemaDescriptor"},
        {"an output folder that does not exist", bytes, "XDR", root_ / "no/such/folder",
         "cannot be created"},
        {"a record cut off", bytes.substr(0, bytes.size() - 40), "XDR", out_,
         "functionName = generateRawData"},
        {"a value holding a line break", lineBreak, "XML", out_,
         "value of VOIP:callId holds a line break, which input data cannot carry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path doc = scratch_ / "case.doc";
        exporter_test::writeFile(doc, c.document);
        auto result = read(doc, c.docType, c.out);
        EXPECT_EQ(result.first, 1);
        EXPECT_NE(result.second.find(c.message), std::string::npos) << result.second;
    }

    // Command lines the reader does not understand.
    EXPECT_EQ(runReader({document.string(), "-doctype", "XDR", "-outFiledir", "-x"}, scratch_), 1);
    EXPECT_NE(exporter_test::readFile(scratch_ / "reader.out").find("error 85"), std::string::npos);
    EXPECT_EQ(runReader({(scratch_ / "missing.xdr").string(), "-doctype", "XDR"}, scratch_), 1);
    EXPECT_NE(exporter_test::readFile(scratch_ / "reader.out")
                  .find("IPDR_MISSING_OR_INVALID_COMMANDLINE_PARAMS"),
              std::string::npos);
    EXPECT_EQ(readIPDRDocument(0, (scratch_ / "missing.xdr").c_str(), out_.c_str()), 2);
    EXPECT_EQ(readIPDRDocument(0, nullptr, out_.c_str()), 2);
}

TEST_F(WriterRoundTrip, FailedDocumentIsNeitherKeptNorListed) {
    // A line number of 999 does not fit the attribute's UNSIGNED_BYTE.
    exporter_test::writeFile(input_, exporter_test::readFile(input_) + "+1,h,1,,c,999\n");
    std::string option = (root_ / "var/tmp/ipdr").string() + "/";
    auto run = exporter_test::runExporter({"-a", "g1", "-c", option, "-d", "/report/XDR/bad.xdr",
                                           "-e", "0", "-f", "x", "-i", input_.string()},
                                          scratch_);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("WriteFTP failed!"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(root_ / "var/tmp/ipdr/g1/report/XDR/bad.xdr"));
    for (const std::string& f : exporter_test::filesBelow(root_ / "var/tmp/ipdr/g1")) {
        if (f.size() > 5 && f.substr(f.size() - 5) == ".ctrl") {
            EXPECT_EQ(exporter_test::readFile(root_ / "var/tmp/ipdr/g1" / f).find("bad.xdr"),
                      std::string::npos);
        }
    }
}

// An input larger than the reader's window is read from its file as its lines are written:
// lines cross the window's edges, a header padded past the start the reader looks at first
// still gives the record text's start, and every record comes back.
TEST_F(WriterRoundTrip, LargeInputsAreReadFromTheirFileAsTheyAreWritten) {
    const std::vector<std::string> sample = sampleLines_;
    for (const std::string& padding : {std::string(), std::string(150000, ' ')}) {
        std::string text =
            kRoundTripSchema + padding + "\n" + sample[1] + "\n" + sample[2] + "\r\n";
        sampleLines_.assign(sample.begin(), sample.begin() + 3);
        for (int i = 0; i < 1200; ++i) {
            const std::string& line = sample[3 + i % (sample.size() - 3)];
            text += line + (i % 3 == 0 ? "\r\n" : "\n");
            sampleLines_.push_back(line);
        }
        exporter_test::writeFile(input_, text);
        fs::path document = file(0, "large" + std::to_string(padding.size()) + ".xdr");
        expectSameCells(document, "XDR", false);
    }
}

// The whole file is looked through before a record is written: a zero byte far into it fails
// the run as the reading of the input, with nothing written.
TEST_F(WriterRoundTrip, AZeroByteFarIntoTheInputFailsBeforeAnyRecord) {
    std::string text = exporter_test::readFile(input_);
    const std::string records =
        text.substr(text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1);
    for (int i = 0; i < 500; ++i) text += records;
    text += std::string("x\0y\n", 4);
    exporter_test::writeFile(input_, text);
    std::string option = (root_ / "var/tmp/ipdr").string() + "/";
    auto run = exporter_test::runExporter({"-a", "g1", "-c", option, "-d", "/report/XDR/z.xdr",
                                           "-e", "0", "-f", "x", "-i", input_.string()},
                                          scratch_);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("errorCode = 66"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("functionName = readFileContents"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\t[0]"), std::string::npos);
    EXPECT_FALSE(fs::exists(root_ / "var/tmp/ipdr/g1/report/XDR/z.xdr"));
}

TEST_F(WriterRoundTrip, TwoServiceTypesDecodeEachIntoItsOwnFile) {
    // A second input of another service type, whose schema binds no prefix.
    const std::string samis =
        std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/DOCSIS-SAMIS3.5-A.0.xsd";
    const std::string samisLine =
        "cmts-1.example.net,00-11-22-33-44-55,167772170,1,1734300000123456,"
        "(00-aa-bb-cc-dd-ee;00-aa-bb-cc-dd-ff),([1;gold;18446744073709551615;9007199254740993];"
        "[2;silver;0;0])";
    fs::path second = scratch_ / "samis.csv";
    exporter_test::writeFile(second, samis +
                                         "\nSAMIS$http://www.ipdr.org/namespaces/DOCSIS-SAMIS\n"
                                         "a,b,c,d,e,f,g\n" +
                                         samisLine + "\n" + samisLine + "\n");
    fs::path document = root_ / "two.xdr";
    const std::string first = input_.string();
    const std::string other = second.string();
    const char* inputs[] = {first.c_str(), other.c_str(), nullptr};
    testing::internal::CaptureStdout();
    ASSERT_EQ(writeIPDRDocument(0, inputs, document.c_str()), 0);
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(runReader({document.string(), "-doctype", "XDR", "-outFiledir", out_.string() + "/"},
                        scratch_),
              0)
        << exporter_test::readFile(scratch_ / "reader.out");
    std::vector<std::string> voip = lines(exporter_test::readFile(out_ / "VoIP-Type.csv"));
    ASSERT_EQ(voip.size(), sampleLines_.size());
    for (size_t i = 1; i < voip.size(); ++i) EXPECT_EQ(voip[i], sampleLines_[i]);
    std::vector<std::string> decoded = lines(exporter_test::readFile(out_ / "SAMIS-Type.csv"));
    ASSERT_EQ(decoded.size(), 5u);
    EXPECT_EQ(decoded[1], "SAMIS$http://www.ipdr.org/namespaces/DOCSIS-SAMIS,,,,,,");
    EXPECT_EQ(decoded[2],
              "cmtsHostName,cmMacAddr,cmIpv4Addr,recType,recCreationTime,cpeMacAddrs,serviceFlows");
    EXPECT_EQ(decoded[3], samisLine);
    EXPECT_EQ(decoded[4], samisLine);
}

}  // namespace
