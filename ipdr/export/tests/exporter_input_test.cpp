// The exporter run against input a careless or hostile user gives it: line ends of every
// kind, files that are no regular files, values that do not fit their types and texts that
// XML cannot carry. Each case ends with its message and exit status, and a refused document
// is neither kept nor listed.
#include <gtest/gtest.h>
#include <onu/testing/temp_root.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exporter_invariants.h"
#include "exporter_process.h"
#include "onu/testing/emulator.h"
#include "onu/testing/sanitizer.h"

namespace fs = std::filesystem;
using exporter_test::readFile;
using exporter_test::writeFile;

namespace {

const std::string kInputSchema =
    std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/VoIP3.5-A.0.xsd";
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
    std::string text = kInputSchema + lineEnd + nameSpace + lineEnd + kFieldNames + lineEnd;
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
         kInputSchema + "\n" + kNameSpace + "\n" + kFieldNames + ",note\n" + recordLine() + ",x\n",
         "",
         0,
         255,
         "line 4: 27 fields, more than the 26 attributes of its record type",
         {}},
        {"empty fields the record type has no attribute for",
         kInputSchema + "\n" + kNameSpace + "\n" + kFieldNames + ",note,more\n" + a + ",,\n",
         "",
         0,
         0,
         "",
         {a}},
        // A time that its XML text could not give back is refused there; XDR keeps it.
        {"dateTimeMsec -1 in an XML document",
         inputText({recordLine(3, "-1")}),
         "",
         1,
         255,
         "value -1 of VOIP:startTime is no time from 1970 to 9999",
         {}},
        {"dateTimeMsec of the year 1 in an XML document",
         inputText({recordLine(3, "-62135596800000")}),
         "",
         1,
         255,
         "is no time from 1970 to 9999",
         {}},
        {"dateTimeMsec of the year 10000 in an XML document",
         inputText({recordLine(3, "253402300800000")}),
         "",
         1,
         255,
         "is no time from 1970 to 9999",
         {}},
        {"the largest dateTimeMsec in an XML document",
         inputText({recordLine(3, "9223372036854775807")}),
         "",
         1,
         255,
         "is no time from 1970 to 9999",
         {}},
        {"the last dateTimeMsec of the year 9999 in an XML document",
         inputText({recordLine(3, "253402300799999")}),
         "",
         1,
         0,
         "",
         {recordLine(3, "253402300799999")}},
        {"dateTimeMsec times XML cannot hold in an XDR document",
         inputText({recordLine(3, "-1"), recordLine(3, "-62135596800000"),
                    recordLine(3, "253402300800000"), recordLine(3, "9223372036854775807")}),
         "",
         0,
         0,
         "",
         {recordLine(3, "-1"), recordLine(3, "-62135596800000"), recordLine(3, "253402300800000"),
          recordLine(3, "9223372036854775807")}},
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

// A file of `real` bytes of `fill` after `head`, then a hole up to `size` bytes: a line of that
// size whose first part is on disk (so that a reader holding the line would grow by at least
// that much), without storing `size` bytes. Written a piece at a time, so that the test's own
// memory stays small: a child's peak starts at its parent's.
void writeLongLine(const fs::path& path, const std::string& head, size_t real, char fill,
                   std::uintmax_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << head;
    const std::string piece(64 * 1024, fill);
    for (size_t written = 0; written < real; written += piece.size()) out << piece;
    out.close();
    fs::resize_file(path, size);
}

// Runs the exporter to its end; its result and its peak resident memory in KiB (counted from
// the test's own, which the child had until it started the exporter).
std::pair<exporter_test::RunResult, long> runMeasured(const std::vector<std::string>& args,
                                                      const fs::path& scratch) {
    const pid_t pid = exporter_test::startExporter(args, scratch);
    int wstatus = 0;
    struct rusage usage {};
    exporter_test::RunResult result;
    if (::wait4(pid, &wstatus, 0, &usage) == pid && WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    }
    result.out = readFile(scratch / "stdout");
    result.err = readFile(scratch / "stderr");
    return {result, usage.ru_maxrss};
}

// A 1 GB input line and a 1 GiB schema line were read whole before their limits refused them
// (about 1 GB of memory on a unit of little more, and minutes); they are refused where they
// pass their limits, and the run's peak memory stays that of any refused run.
TEST_F(ExporterInput, OverlongInputAndSchemaLinesAreRefusedInFlatMemory) {
    constexpr size_t kOnDisk = 24u << 20;
    const fs::path input = scratch / "long-line.csv";
    const fs::path schema = scratch / "long-line.xsd";
    auto args = [this](const fs::path& in) {
        return std::vector<std::string>{"-a", "g1", "-c", control, "-d", "/report/XDR/d.xdr",
                                        "-e", "0",  "-f", "x",     "-i", in.string()};
    };
    // The peak of a run refused for a short fault, to compare with.
    writeFile(scratch / "short.csv", inputText({recordLine(19, "32768")}));
    const auto [shortRun, basePeak] = runMeasured(args(scratch / "short.csv"), scratch);
    ASSERT_EQ(shortRun.status, 255) << shortRun.err;

    writeLongLine(input, inputText({recordLine()}), kOnDisk, 'x', 1000000000);
    const auto [inputRun, inputPeak] = runMeasured(args(input), scratch);
    EXPECT_EQ(inputRun.status, 255);
    EXPECT_NE(inputRun.err.find("line 5 is longer than 39999 characters"), std::string::npos)
        << inputRun.err;

    writeLongLine(schema,
                  "<?xml version=\"1.0\"?>\n<schema xmlns=\"http://www.w3.org/2001/XMLSchema\">\n"
                  "<element name=\"",
                  kOnDisk, 'a', std::uintmax_t{1} << 30);
    writeFile(scratch / "schema.csv", schema.string() + "\n" + kNameSpace + "\n" + kFieldNames +
                                          "\n" + recordLine() + "\n");
    const auto [schemaRun, schemaPeak] = runMeasured(args(scratch / "schema.csv"), scratch);
    EXPECT_EQ(schemaRun.status, 255);
    EXPECT_NE(schemaRun.err.find("line 3 is longer than 1048576 bytes"), std::string::npos)
        << schemaRun.err;

    EXPECT_FALSE(fs::exists(root / "var/tmp/ipdr/g1/report/XDR/d.xdr"));
    RecordProperty("peak_kib_refused_short", static_cast<int>(basePeak));
    RecordProperty("peak_kib_input_line", static_cast<int>(inputPeak));
    RecordProperty("peak_kib_schema_line", static_cast<int>(schemaPeak));
    // Holding what is on disk of either line alone would add 24 MiB.
    EXPECT_LT(inputPeak, basePeak + 8 * 1024);
    EXPECT_LT(schemaPeak, basePeak + 8 * 1024);
    // The goal on the unit: under 20 MB (a sanitizer or an emulator adds its own).
    if (!onu::testing::kAddressSanitizer && !onu::testing::underEmulator()) {
        EXPECT_LT(inputPeak, 20 * 1000);
        EXPECT_LT(schemaPeak, 20 * 1000);
    }
}

}  // namespace
