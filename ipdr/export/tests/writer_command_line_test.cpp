// The writer's and the document-to-CSV reader's command lines.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ipdr/export/doc_to_csv.h"
#include "ipdr/export/writer_modes.h"
#include "onu/testing/temp_root.h"

namespace {

// Command lines are built in memory, run through the two parsers, and judged by the return value,
// the error code and what was left in the context. WriteArgs holds the outputs of one writer parse
// and frees them when it goes out of scope, so each parse gets a new instance. The reader test
// keeps the same outputs in plain locals and frees its contexts by hand. A good line returns 0; a
// bad one returns 2 and puts the reason in the code.
struct WriteArgs {
    int files = 0;
    int roundRobin = 0;
    int recordCount = 0;
    ListString* inputs = nullptr;
    IPDRCommonParameters* context = newIPDRCommonParameters();
    int code = 0;
    ~WriteArgs() {
        if (inputs) freeListString(&inputs);
        freeIPDRCommonParameters(context);
    }
    int parse(std::vector<std::string> args) {
        // args is a copy, and the pointers are taken after the insert, which moves the strings.
        // argc counts the program name but not the closing null: for {} it is 1 while argv has two
        // entries.
        args.insert(args.begin(), "ipdr_doc_writer");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return parseWriteCommandLine(static_cast<int>(args.size()), argv.data(), &files,
                                     &roundRobin, &recordCount, &inputs, context, &code);
    }
};

TEST(WriterCommandLine, DocumentTypeOutputNameAndInputFiles) {
    onu::testing::TempDir dir;
    std::string input = (dir / "a.CSV").string();
    std::ofstream(input) << "x";
    std::string out = (dir / "result").string();
    WriteArgs args;
    ASSERT_EQ(args.parse(
                  {"-doctype", "xml", "-outfile", out, input, "-ROUNDROBIN", "-recordcount", "12"}),
              0);
    EXPECT_EQ(args.context->DocType, 1);
    // The name without an extension gets one from the document type, result to result.xml, while
    // r.XdR below stays as it is, since its ending matches in any case. The stream is open once
    // the parse returns.
    EXPECT_EQ(args.context->DocPath, out + ".xml");
    EXPECT_NE(args.context->StreamHandle, nullptr);
    EXPECT_EQ(args.files, 1);
    EXPECT_EQ(args.inputs->text, input);
    EXPECT_EQ(args.roundRobin, 1);
    EXPECT_EQ(args.recordCount, 12);

    WriteArgs keep;
    ASSERT_EQ(keep.parse({"-doctype", "XDR", "-outfile", (dir / "r.XdR").string(), input}), 0);
    EXPECT_EQ(keep.context->DocPath, (dir / "r.XdR").string());
}

TEST(WriterCommandLine, BadArgumentsGiveTheirCodes) {
    onu::testing::TempDir dir;
    std::string out = (dir / "r").string();
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    // 83 is a record count with trailing characters or too large for an int, 85 an option whose
    // value is absent or looks like another option, 84 an unknown or absent document type, and 34
    // an output file in a folder that does not exist.
    const Case cases[] = {
        {{"-doctype", "xdr", "-outfile", out, "-recordcount", "1x"}, 83},
        {{"-doctype", "xdr", "-outfile", out, "-recordcount", "99999999999"}, 83},
        {{"-doctype", "xdr", "-outfile", "-x"}, 85},
        {{"-doctype", "xdr"}, 85},
        {{"-doctype", "pdf", "-outfile", out}, 84},
        {{"-outfile", out, "missing.csv"}, 84},
        {{"-outfile", out}, 84},
        {{}, 84},
        {{"-doctype", "xdr", "-outfile", (dir / "no/dir/r").string()}, 34},
    };
    for (const Case& c : cases) {
        WriteArgs args;
        testing::internal::CaptureStdout();
        EXPECT_EQ(args.parse(c.args), 2);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(args.code, c.code);
        // Both sides are bools, so the usage text must appear with code 84 and must stay away with
        // the other codes.
        EXPECT_EQ(printed.find("Correct Input String is:") != std::string::npos, c.code == 84);
    }
}

TEST(ReaderCommandLine, DocumentTypeValidationAndDirectory) {
    onu::testing::TempDir dir;
    std::string document = (dir / "d.xml").string();
    std::ofstream(document) << "<x/>";
    IPDRCommonParameters* context = newIPDRCommonParameters();
    int validation = 0;
    int directoryFlag = 0;
    std::string directory;
    int code = 0;
    std::vector<std::string> args = {"ipdr_doc_to_csv",   document,      "-doctype", "XML",
                                     "-schemavalidation", "-outFiledir", "out/"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    EXPECT_EQ(parseReadCommandLine(static_cast<int>(argv.size()), argv.data(), &validation,
                                   &directoryFlag, &directory, context, &code),
              0);
    EXPECT_EQ(context->DocType, 1);
    EXPECT_EQ(context->DocPath, document);
    EXPECT_EQ(validation, 1);
    EXPECT_EQ(directory, "out/");
    freeIPDRCommonParameters(context);

    // -outFiledir finds -x where its value should be, which gives 85; junk is neither an option
    // nor a second document, which gives 84.
    for (auto [bad, expected] : {std::pair<std::string, int>{"-outFiledir", 85},
                                 std::pair<std::string, int>{"junk", 84}}) {
        IPDRCommonParameters* c = newIPDRCommonParameters();
        std::vector<std::string> badArgs = {"ipdr_doc_to_csv", document, bad, "-x"};
        std::vector<char*> badArgv;
        for (auto& a : badArgs) badArgv.push_back(a.data());
        testing::internal::CaptureStdout();
        EXPECT_EQ(parseReadCommandLine(static_cast<int>(badArgv.size()), badArgv.data(),
                                       &validation, &directoryFlag, &directory, c, &code),
                  2);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, expected);
        freeIPDRCommonParameters(c);
    }
}

}  // namespace
