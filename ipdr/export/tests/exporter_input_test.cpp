// The exporter run against input a careless or hostile user gives it: line ends of every
// kind, files that are no regular files, values that do not fit their types and texts that
// XML cannot carry. Each case ends with its message and exit status, and a refused document
// is neither kept nor listed.
#include <gtest/gtest.h>
#include <onu/testing/temp_root.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "exporter_invariants.h"
#include "exporter_process.h"

namespace fs = std::filesystem;
using exporter_test::readFile;
using exporter_test::writeFile;

namespace {

const std::string kSchema = std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/VoIP3.5-A.0.xsd";
const std::string kNameSpace = "VOIP$http://www.ipdr.org/namespaces/VoIP";
const std::string kFieldNames =
    "subscriberId,hostName,startTime,endTime,callId,lineNumber,callDirection,callingNumber,"
    "calledNumber,callDuration,localIpAddr,remoteIpAddr,sessionId,octetsSent,octetsReceived,"
    "clockOffset,mosScore,roundTripDelay,dtmfEvents,sipResponseCode,lineGain,faxRelay,"
    "releaseCause,offeredCodecs,mediaStats,callQuality";

// A record line of the sample's service type with field `field` (from 1) set to `value`.
std::string recordLine(int field = 0, const std::string& value = "") {
    std::vector<std::string> cells = {
        "+1", "h", "1734300000123", "", "c", "1", "originating", "1", "2", "3", "167772170", "", "",
        "5",  "6"};
    cells.resize(26);
    cells[19] = "200";
    if (field > 0) cells[field - 1] = value;
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + cells[i];
    return line;
}

// An input data file of three header lines and the records, all ended by `lineEnd`.
std::string inputText(const std::vector<std::string>& records, const std::string& lineEnd = "\n",
                      const std::string& nameSpace = kNameSpace) {
    std::string text = kSchema + lineEnd + nameSpace + lineEnd + kFieldNames + lineEnd;
    for (const std::string& r : records) text += r + lineEnd;
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Runs the document-to-CSV reader on a document; its output file's record lines.
std::vector<std::string> decodedRecords(const fs::path& document, const char* docType,
                                        const fs::path& out) {
    fs::create_directories(out);
    std::string command;
    for (const std::string& word : exporter_test::programCommand(IPDR_DOC_TO_CSV_PATH))
        command += word + " ";
    command += "'" + document.string() + "' -doctype " + docType + " -outFiledir '" + out.string() +
               "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> all = lines(readFile(out / "VoIP-Type.csv"));
    return all.size() > 3 ? std::vector<std::string>(all.begin() + 3, all.end())
                          : std::vector<std::string>();
}

struct InputCase {
    const char* what;
    std::string input;                 // the input file's text ("" with `inputPath` set)
    std::string inputPath;             // a special input path (a FIFO, a device)
    int encoding;                      // 0 XDR, 1 XML
    int status;                        // the run's exit status
    std::string message;               // part of standard error ("" for none)
    std::vector<std::string> records;  // the records the document decodes to (filed ones)
    bool fifoCapability = false;
};

class ExporterInput : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(scratch); }

    exporter_test::RunResult run(const InputCase& c, const std::string& doc, int n) {
        fs::path input = c.inputPath.empty() ? scratch / ("in" + std::to_string(n) + ".csv")
                                             : fs::path(c.inputPath);
        if (c.inputPath.empty()) writeFile(input, c.input);
        pid_t pid = exporter_test::startExporter(
            {"-a", "g1", "-c", control, "-d", "/report/" + doc, "-e", std::to_string(c.encoding),
             "-f", "x", "-i", input.string()},
            scratch);
        // A run that blocked would be killed here and fail the case.
        return exporter_test::finishWithin(pid, scratch, std::chrono::seconds(20));
    }

    onu::testing::TempRoot root;
    fs::path scratch = root / "scratch";
    std::string control = (root / "var/tmp/ipdr").string() + "/";
};

TEST_F(ExporterInput, EachCaseEndsWithItsMessageAndStatus) {
    const fs::path fifo = scratch / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string a = recordLine(5, "first");
    const std::string b = recordLine(5, "second");
    auto refused = [](int field, const std::string& name, const std::string& value,
                      const std::string& type) {
        return "line 4 field " + std::to_string(field) + " (VOIP:" + name + "): value \"" + value +
               "\" is not a valid " + type;
    };
    const std::vector<InputCase> cases = {
        {"a lone CR ends a record",
         inputText({a}) + b + "\r" + recordLine() + "\n",
         "",
         0,
         0,
         "",
         {a, b, recordLine()}},
        {"a file of CR line ends keeps every character",
         inputText({a, b}, "\r"),
         "",
         0,
         0,
         "",
         {a, b}},
        {"blank lines and a trailing empty line are skipped",
         inputText({a}) + "\n  \n" + b + "\r\n\n",
         "",
         1,
         0,
         "",
         {a, b}},
        {"a FIFO as input", "", fifo.string(), 0, 255, "is not a regular file", {}},
        {"a device as input", "", "/dev/zero", 0, 255, "is not a regular file", {}},
        {"a FIFO as capability file",
         inputText({a}),
         "",
         0,
         255,
         "Capability.xml is not a regular file",
         {},
         true},
        {"32768 in a SHORT",
         inputText({recordLine(19, "32768")}),
         "",
         0,
         255,
         refused(19, "dtmfEvents", "32768", "SHORT"),
         {}},
        {"-1 in an UNSIGNED_INTEGER",
         inputText({recordLine(10, "-1")}),
         "",
         0,
         255,
         refused(10, "callDuration", "-1", "UNSIGNED_INTEGER"),
         {}},
        {"abc in an UNSIGNED_BYTE",
         inputText({recordLine(6, "abc")}),
         "",
         1,
         255,
         refused(6, "lineNumber", "abc", "UNSIGNED_BYTE"),
         {}},
        {"12abc in an INTEGER",
         inputText({recordLine(23, "12abc")}),
         "",
         0,
         255,
         refused(23, "releaseCause", "12abc", "INTEGER"),
         {}},
        {"yes for a BOOLEAN",
         inputText({recordLine(22, "yes")}),
         "",
         0,
         255,
         refused(22, "faxRelay", "yes", "BOOLEAN"),
         {}},
        {"999.1.1.1 for an address",
         inputText({recordLine(11, "999.1.1.1")}),
         "",
         1,
         255,
         refused(11, "localIpAddr", "999.1.1.1", "INTEGER address"),
         {}},
        {"a malformed date",
         inputText({recordLine(3, "2024-13-45T25:00:00Z")}),
         "",
         0,
         255,
         refused(3, "startTime", "2024-13-45T25:00:00Z", "HYPER"),
         {}},
        {"invalid UTF-8 in an XML document",
         inputText({recordLine(8, "\xff\xfe")}),
         "",
         1,
         255,
         "value of VOIP:callingNumber holds invalid UTF-8 or a control character",
         {}},
        {"a control character in an XML document",
         inputText({recordLine(8, "a\x01z")}),
         "",
         1,
         255,
         "value of VOIP:callingNumber holds invalid UTF-8 or a control character",
         {}},
        {"a field after the last one the field-name line names",
         inputText({recordLine(26, "[G711;1;(2;4)]") + ",extra"}),
         "",
         1,
         255,
         "line 4: 27 fields, more than the 26 fields its field-name line names",
         {}},
        {"a field the record type has no attribute for",
         kSchema + "\n" + kNameSpace + "\n" + kFieldNames + ",note\n" + recordLine() + ",x\n",
         "",
         0,
         255,
         "line 4: 27 fields, more than the 26 attributes of its record type",
         {}},
        {"empty fields the record type has no attribute for",
         kSchema + "\n" + kNameSpace + "\n" + kFieldNames + ",note,more\n" + a + ",,\n",
         "",
         0,
         0,
         "",
         {a}},
        {"a namespace prefix the XML document does not declare",
         inputText({a}, "\n", "X$http://www.ipdr.org/namespaces/VoIP"),
         "",
         1,
         255,
         "uses the namespace prefix VOIP that the document does not declare",
         {}},
    };
    int n = 0;
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string doc = std::string(c.encoding == 0 ? "XDR" : "XML") + "/d" +
                                std::to_string(++n) + (c.encoding == 0 ? ".xdr" : ".xml");
        const fs::path capability = root / "var/tmp/ipdr/Capability.xml";
        if (c.fifoCapability) {
            fs::remove(capability);
            ASSERT_EQ(mkfifo(capability.c_str(), 0600), 0);
        }
        auto result = run(c, doc, n);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        if (!c.message.empty()) {
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        }
        const fs::path document = root / "var/tmp/ipdr/g1/report" / doc;
        if (c.status == 0) {
            ASSERT_TRUE(fs::exists(document));
            EXPECT_EQ(decodedRecords(document, c.encoding == 0 ? "XDR" : "XML",
                                     scratch / ("out" + std::to_string(n))),
                      c.records);
        } else {
            EXPECT_FALSE(fs::exists(document));
        }
        if (c.fifoCapability) fs::remove(capability);
        EXPECT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
    }
}

}  // namespace
