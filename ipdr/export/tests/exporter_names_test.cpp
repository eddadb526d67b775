// Names that would destroy other data (aliases of the exporter's own files, document names
// already filed, a missing control path, an encoding that is no number), what killed runs
// leave behind, and the run's failing steps.
#include <gtest/gtest.h>
#include <onu/testing/temp_root.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exporter_invariants.h"
#include "exporter_process.h"

namespace fs = std::filesystem;
using exporter_test::capabilityText;
using exporter_test::readFile;
using exporter_test::runExporter;
using exporter_test::writeFile;

namespace {

class ExporterNames : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(scratch);
        writeFile(input, "a,b\n1,2\n");
    }

    exporter_test::RunResult file(const std::string& alias, const std::string& doc,
                                  const std::string& encoding = "2") {
        return runExporter({"-a", alias, "-c", control, "-d", doc, "-e", encoding, "-f", "x", "-i",
                            input.string()},
                           scratch);
    }

    std::string docPath(const std::string& name) const {
        return (group / "report/CSV" / name).string();
    }

    onu::testing::TempRoot root;
    fs::path scratch = root / "scratch";
    fs::path input = scratch / "in.csv";
    fs::path group = root / "var/tmp/ipdr/g1";
    std::string control = (root / "var/tmp/ipdr").string() + "/";
};

// An alias naming a file kept beside the groups is refused, for filing and removal alike:
// "-r Capability.xml" once deleted the capability file with every other group. A group's
// removal mark is no alias either (the next run would remove the group it marks).
TEST_F(ExporterNames, AliasesOfTheExportersOwnFilesAreRefused) {
    ASSERT_EQ(file("g1", "/report/CSV/d1.csv").status, 0);
    writeFile(root / "var/tmp/ipdr/notes.txt", "kept");
    for (const char* alias : {"Capability.xml", "Capability.xml.lock", "CapabilityTL.xml",
                              "notes.txt", ".g1.removing"}) {
        SCOPED_TRACE(alias);
        auto filed = file(alias, "/report/CSV/d.csv");
        EXPECT_EQ(filed.status, 255);
        EXPECT_NE(filed.err.find("Invalid alias name[" + std::string(alias) + "]"),
                  std::string::npos);
        EXPECT_EQ(runExporter({"-r", alias}, scratch).status, 255);
    }
    EXPECT_EQ(readFile(root / "var/tmp/ipdr/Capability.xml"), capabilityText({"g1"}));
    EXPECT_EQ(readFile(root / "var/tmp/ipdr/notes.txt"), "kept");
    EXPECT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
}

// A document name that a control file lists, or that a file already has, is refused: the
// document was overwritten and listed twice, and rotation then deleted a document that a
// newer control file still listed. A refused run deletes nothing it did not create.
TEST_F(ExporterNames, DocumentNamesAlreadyFiledOrExistingAreRefused) {
    ASSERT_EQ(file("g1", "/report/CSV/d1.csv").status, 0);
    auto again = file("g1", "/report/CSV/d1.csv");
    EXPECT_EQ(again.status, 255);
    EXPECT_NE(again.err.find("Document " + docPath("d1.csv") + " is already listed"),
              std::string::npos)
        << again.err;

    // Listed, though its file is gone: still refused, so that it is never listed twice.
    ASSERT_EQ(file("g1", "/report/CSV/d2.csv").status, 0);
    fs::remove(docPath("d2.csv"));
    EXPECT_EQ(file("g1", "/report/CSV/d2.csv").status, 255);

    // Not listed, but a file has the name: refused and kept as it was, whatever the encoding.
    fs::create_directories(group / "report/XDR");
    writeFile(docPath("mine.csv"), "not the exporter's");
    writeFile(group / "report/XDR/mine.xdr", "not the exporter's either");
    auto existing = file("g1", "/report/CSV/mine.csv");
    EXPECT_EQ(existing.status, 255);
    EXPECT_NE(existing.err.find("Document " + docPath("mine.csv") + " already exists"),
              std::string::npos);
    EXPECT_EQ(file("g1", "/report/XDR/mine.xdr", "0").status, 255);
    EXPECT_EQ(readFile(docPath("mine.csv")), "not the exporter's");
    EXPECT_EQ(readFile(group / "report/XDR/mine.xdr"), "not the exporter's either");
    EXPECT_EQ(readFile(group / "g1-000000.ctrl"),
              "Version 3\n" + docPath("d1.csv") + "\n" + docPath("d2.csv") + "\n");
}

// Hidden names are the exporter's temporary files, and a name without its leading '/'
// would leave the group's folder.
TEST_F(ExporterNames, HiddenAndRelativeDocumentNamesAreRefused) {
    for (const char* name : {"/report/CSV/.d.csv", "/report/.hidden/d.csv", "/./d.csv",
                             "report/CSV/d.csv", "/report/CSV/", ""}) {
        SCOPED_TRACE(name);
        auto result = file("g1", name);
        EXPECT_EQ(result.status, 255);
        EXPECT_NE(result.err.find("Invalid document name"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(root / "var/tmp/ipdr/Capability.xml"));
}

// A document named like a file the exporter keeps (the next control file, the range file,
// the capability, template and lock files, temporary, deletion and removal forms) or leaving
// the group's folder is refused and nothing is filed: "-d /g1-000001.ctrl" was filed and
// later taken for that control file, which then got text appended and was served as binary.
TEST_F(ExporterNames, DocumentNamesOfTheExportersOwnFilesAreRefused) {
    ASSERT_EQ(file("g1", "/report/CSV/d1.csv").status, 0);
    const std::string listed = readFile(group / "g1-000000.ctrl");
    const auto before = exporter_test::filesBelow(root / "var/tmp/ipdr");
    for (const char* name :
         {"/g1-000001.ctrl", "/report/CSV/g1-000007.ctrl", "/g1-range-file", "/Capability.xml",
          "/report/CapabilityTL.xml", "/Capability.xml.lock", "/xCapabilityFileX.xml",
          "/report/CSV/.d1.csv.Ab12Cd", "/.g1-000000.ctrl.deleting", "/.g1.removing",
          "/../g2/report/CSV/d.csv", "/report/CSV/../../../Capability.xml"}) {
        SCOPED_TRACE(name);
        auto result = file("g1", name);
        EXPECT_EQ(result.status, 255);
        EXPECT_NE(result.err.find("Invalid document name[" + std::string(name) + "]"),
                  std::string::npos)
            << result.err;
    }
    EXPECT_EQ(readFile(group / "g1-000000.ctrl"), listed);
    EXPECT_EQ(exporter_test::filesBelow(root / "var/tmp/ipdr"), before);

    // A group changed by hand names its control files by its own prefix and suffix.
    std::string text = readFile(root / "var/tmp/ipdr/Capability.xml");
    text.replace(text.find("<controlFilePrefix>g1-"), 22, "<controlFilePrefix>call-");
    text.replace(text.find("<controlFileSuffix>.ctrl"), 24, "<controlFileSuffix>.lst");
    writeFile(root / "var/tmp/ipdr/Capability.xml", text);
    auto own = file("g1", "/report/CSV/call-000001.lst");
    EXPECT_EQ(own.status, 255);
    EXPECT_NE(own.err.find("Invalid document name[/report/CSV/call-000001.lst]"), std::string::npos)
        << own.err;
    EXPECT_FALSE(fs::exists(group / "report/CSV/call-000001.lst"));
}

// Thirteen arguments without a control path once filed into the real root; an encoding that
// is no number 0 to 3 was read as 0 and filed an XDR document named .xml.
TEST_F(ExporterNames, MissingOptionsAndBadEncodingsAreRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"-a", "g1", "-a", "g1", "-d", "/d.csv", "-e", "2", "-f", "x", "-i", input.string()},
         "Missing option -c"},
        {{"-a", "g1", "-c", control, "-c", control, "-e", "2", "-f", "x", "-i", input.string()},
         "Missing option -d"},
        {{"-a", "g1", "-c", control, "-d", "/d.csv", "-e", "2", "-f", "x", "-f", "x"},
         "Missing option -i"},
        {{"-a", "g1", "-c", control, "-d", "/d.xml", "-e", "XML", "-f", "x", "-i", input.string()},
         "Invalid encoding type[XML]"},
        {{"-a", "g1", "-c", control, "-d", "/d.xml", "-e", "4", "-f", "x", "-i", input.string()},
         "Invalid encoding type[4]"},
        {{"-a", "g1", "-c", control, "-d", "/d.xml", "-e", "1x", "-f", "x", "-i", input.string()},
         "Invalid encoding type[1x]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto result = runExporter(c.args, scratch);
        EXPECT_EQ(result.status, 255);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // Nothing was made anywhere under the root but the scratch folder.
    EXPECT_FALSE(fs::exists(root / "var"));
}

// What killed runs leave is cleared by the next run: temporary files, a published document
// that no control file lists yet (its temporary name still links to it), and the documents
// of a control file whose deletion was interrupted. Listed documents and other files stay.
TEST_F(ExporterNames, LeftoversOfKilledRunsAreClearedByTheNextRun) {
    ASSERT_EQ(file("g1", "/report/CSV/d1.csv").status, 0);
    const fs::path csv = group / "report/CSV";
    // Killed before publishing, and after publishing but before listing.
    writeFile(csv / ".d2.csv.Ab12Cd", "partial");
    writeFile(csv / "d3.csv", "published, never listed");
    ASSERT_EQ(link((csv / "d3.csv").c_str(), (csv / ".d3.csv.Zz99Yy").c_str()), 0);
    // Killed after listing, before the temporary name went.
    ASSERT_EQ(link(docPath("d1.csv").c_str(), (csv / ".d1.csv.Qq11Ww").c_str()), 0);
    // Killed between hiding an old control file and deleting its documents.
    writeFile(csv / "old1.csv", "old");
    writeFile(group / ".g1-999999.ctrl.deleting",
              "Version 3\n" + (csv / "old1.csv").string() + "\nVersion 3\n");
    // Killed while replacing the range file, the capability file and the working copy.
    writeFile(group / ".g1-range-file.k3Jh7q", "000000-");
    writeFile(root / "var/tmp/ipdr/.Capability.xml.Pp0Oo9", "<Cap");
    writeFile(root / "tmp/ipdr/.xCapabilityFileX.Mm5Nn6", "<Cap");
    writeFile(root / "tmp/ipdr/state.99999999.tmp", "");
    // Files of the user's own stay, hidden or not.
    writeFile(csv / "notes.txt", "mine");
    writeFile(group / ".keep", "mine");

    ASSERT_EQ(file("g1", "/report/CSV/d4.csv").status, 0);
    for (const fs::path& gone :
         {csv / ".d2.csv.Ab12Cd", csv / "d3.csv", csv / ".d3.csv.Zz99Yy", csv / ".d1.csv.Qq11Ww",
          csv / "old1.csv", group / ".g1-999999.ctrl.deleting", group / ".g1-range-file.k3Jh7q",
          root / "var/tmp/ipdr/.Capability.xml.Pp0Oo9", root / "tmp/ipdr/.xCapabilityFileX.Mm5Nn6",
          root / "tmp/ipdr/state.99999999.tmp"}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
    }
    EXPECT_EQ(readFile(docPath("d1.csv")), "a,b\n1,2\n");
    EXPECT_EQ(readFile(csv / "notes.txt"), "mine");
    EXPECT_EQ(readFile(group / ".keep"), "mine");
    EXPECT_EQ(readFile(group / "g1-000000.ctrl"),
              "Version 3\n" + docPath("d1.csv") + "\n" + docPath("d4.csv") + "\n");
}

// The run's steps that fail after the group was found: the range file cannot be made or
// read, the control file cannot be named or appended to. Each ends with -1 and leaves no
// document behind.
TEST_F(ExporterNames, FailingStepsOfTheRunLeaveNoDocument) {
    // Step 4: the control path's parent does not exist, so no range file can be made.
    auto noRange = runExporter({"-a", "g1", "-c", (root / "no/such/").string(), "-d",
                                "/report/CSV/d.csv", "-e", "2", "-f", "x", "-i", input.string()},
                               scratch);
    EXPECT_EQ(noRange.status, 255);
    EXPECT_NE(noRange.out.find("Create range file failed."), std::string::npos) << noRange.out;
    EXPECT_FALSE(fs::exists(root / "no"));

    ASSERT_EQ(file("g1", "/report/CSV/d1.csv").status, 0);
    struct Case {
        const char* what;
        std::string range;
        std::string message;
    };
    const Case cases[] = {
        // Step 6: the last sequence number is no number.
        {"unreadable last number", "000000-00x001",
         "In function = getLastSequenceNbr  error message = Invalid sequence number"},
        // Step 7: the last number is beyond the group's policy, so no control file has a name.
        {"last number beyond the policy", "000000-1000000",
         "In function = getControlFileName  error message = Invalid sequence number"},
    };
    const std::string goodRange = readFile(group / "g1-range-file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(group / "g1-range-file", c.range);
        auto result = file("g1", "/report/CSV/d2.csv");
        EXPECT_EQ(result.status, 255);
        EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
        EXPECT_FALSE(fs::exists(docPath("d2.csv")));
    }
    writeFile(group / "g1-range-file", goodRange);

    // Step 9: the control file cannot be appended to (a folder has its name); the document
    // written in step 8 goes again.
    const std::string listed = readFile(group / "g1-000000.ctrl");
    fs::rename(group / "g1-000000.ctrl", scratch / "saved.ctrl");
    fs::create_directory(group / "g1-000000.ctrl");
    auto noAppend = file("g1", "/report/CSV/d2.csv");
    EXPECT_EQ(noAppend.status, 255);
    EXPECT_NE(noAppend.err.find("addDocName failed!"), std::string::npos) << noAppend.err;
    EXPECT_NE(noAppend.out.find("In function = addDocName error message = File open operation "
                                "failed."),
              std::string::npos)
        << noAppend.out;
    EXPECT_FALSE(fs::exists(docPath("d2.csv")));
    fs::remove(group / "g1-000000.ctrl");
    fs::rename(scratch / "saved.ctrl", group / "g1-000000.ctrl");
    EXPECT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
}

// The JSON encoding files the input unchanged under report/JSON, like CSV under report/CSV.
TEST_F(ExporterNames, JsonEncodingCopiesTheInput) {
    writeFile(input, "{\"calls\": [1, 2]}\n");
    ASSERT_EQ(file("g1", "/report/JSON/d1.json", "3").status, 0);
    EXPECT_EQ(readFile(group / "report/JSON/d1.json"), "{\"calls\": [1, 2]}\n");
    EXPECT_EQ(readFile(group / "g1-000000.ctrl"),
              "Version 3\n" + (group / "report/JSON/d1.json").string() + "\n");
}

}  // namespace
