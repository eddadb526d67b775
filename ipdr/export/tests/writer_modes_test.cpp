// Writer modes: the order in which round robin and load modes write the files' lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ipdr/document.h"
#include "ipdr/export/document_writer.h"
#include "ipdr/export/writer_modes.h"
#include "onu/testing/temp_root.h"

namespace {

// A one-file IPDR 3.5 service definition: T-Type {id string, n int (optional)}.
constexpr const char* kSchema = R"(<?xml version="1.0"?>
<schema xmlns="http://www.w3.org/2001/XMLSchema"
        xmlns:ipdr="http://www.ipdr.org/namespaces/ipdr"
        xmlns:T="http://example.com/T"
        targetNamespace="http://example.com/T"
        elementFormDefault="qualified" attributeFormDefault="unqualified"
        version="3.5-A.0">
  <import namespace="http://www.ipdr.org/namespaces/ipdr" schemaLocation="IPDRTypes.xsd"/>
  <complexType name="T-Type">
    <complexContent>
      <extension base="ipdr:IPDRType">
        <sequence>
          <element ref="T:id"/>
          <element ref="T:n" minOccurs="0"/>
        </sequence>
      </extension>
    </complexContent>
  </complexType>
  <element name="id" type="string"/>
  <element name="n" type="int"/>
</schema>
)";

// Fixture that runs the writer end to end: input() makes data files in a temporary root, write()
// turns them into one document in a chosen mode, and ids() reads that document back so that a test
// can compare the record order. write() and ids() meet only through the path from document(), so
// ids() needs a successful write() before it; the tests guard this with ASSERT_EQ.
class WriterModes : public testing::Test {
  protected:
    // An input data file of the test service type holding the given record text.
    std::string input(const std::string& name, const std::string& records) {
        std::string schema = (root_ / "t.xsd").string();
        std::ofstream(schema) << kSchema;
        // Each call to input() puts both schema files in place again, so a test with two inputs
        // needs overwrite_existing; without it the second copy would throw. The copy sits beside
        // t.xsd because that schema imports it by a relative location.
        std::filesystem::copy_file(
            std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/IPDRTypes.xsd",
            root_ / "IPDRTypes.xsd", std::filesystem::copy_options::overwrite_existing);
        std::string path = (root_ / name).string();
        std::ofstream(path, std::ios::binary) << schema << "\r\nT$http://example.com/T\r\nid,n\r\n"
                                              << records;
        return path;
    }

    // Writes a document from the files in the mode; 0 or 2.
    int write(const std::vector<std::string>& files, int roundRobin, int recordCount) {
        IPDRCommonParameters* context = newIPDRCommonParameters();
        int code = 0;
        populateWriteIPDRCommonParam(context, &code);
        context->StreamHandle = std::fopen(document().c_str(), "w+");
        ListString* paths = nullptr;
        // The list keeps the order of the files, which is the order the expected ids assume within
        // a pass.
        for (const auto& f : files) appendListString(&paths, f.c_str());
        int rc =
            ipdr::detail::writeDocumentFromInputs(context, paths, static_cast<int>(files.size()),
                                                  roundRobin, recordCount, document().c_str());
        freeListString(&paths);
        return rc;
    }

    // The id of every record of the document, in document order.
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        IPDRCommonParameters* context = newIPDRCommonParameters();
        int code = 0;
        context->DocState = UNREADABLE;
        context->descriptorCount = 1;
        context->IPDRCount.ipdrRecordCount = 1;
        context->DescriptorTable = HashTableCreate(9);
        context->DocPath = document();
        context->StreamHandle = std::fopen(document().c_str(), "r");
        IPDRHeader* header = newIPDRHeader();
        EXPECT_EQ(readHeader(context, header, &code), 0) << code;
        FNFData* record = newFNFData();
        // A fresh record goes into each read, as the previous one is freed once its id is copied.
        // The loop ends on a nonzero result or a null record, hence the null check before the last
        // free.
        while (readIPDR(context, &record, &code) == 0 && record) {
            // Looks at the first attribute only, so n is never compared; a record whose first
            // attribute is no string adds nothing to the list.
            if (record->dataList_ && record->dataList_->typeCode_ == UTF8_ARRAY)
                out.push_back(record->dataList_->value_.IPDRUTF8Array_);
            freeFNFData(record);
            record = newFNFData();
        }
        if (record) freeFNFData(record);
        freeIPDRHeader(header);
        freeIPDRCommonParameters(context);
        return out;
    }

    std::string document() const { return (root_ / "doc.xdr").string(); }

    onu::testing::TempRoot root_;
};

using Ids = std::vector<std::string>;

// The passes give 1a 2a, 1b 2b, 1c 2c, then 2d and 2e alone: a file that has run out is skipped
// while the longer one goes on.
TEST_F(WriterModes, RoundRobinTakesOneLineOfEachFilePerPass) {
    ASSERT_EQ(write({input("1.csv", "1a\n1b\n1c\n"), input("2.csv", "2a\n2b\n2c\n2d\n2e\n")}, 1, 0),
              0);
    EXPECT_EQ(ids(), (Ids{"1a", "2a", "1b", "2b", "1c", "2c", "2d", "2e"}));
}

// 2c has no line end and is not written, although the second file is the longest and still has it
// left after two passes.
TEST_F(WriterModes, RoundRobinLeavesTheLongestFilesLastLineWithoutLineEnd) {
    ASSERT_EQ(write({input("1.csv", "1a\n1b\n"), input("2.csv", "2a\n2b\n2c")}, 1, 0), 0);
    EXPECT_EQ(ids(), (Ids{"1a", "2a", "1b", "2b"}));
}

// Here the unended lines are written, once each, unlike the unended last line after complete ones.
TEST_F(WriterModes, RoundRobinEndsWhenTheFilesHaveNoLineEnds) {
    ASSERT_EQ(write({input("1.csv", "1a"), input("2.csv", "2a")}, 1, 0), 0);
    EXPECT_EQ(ids(), (Ids{"1a", "2a"}));
}

// A record count of 5 over two records stops in the middle of the third run through the file.
TEST_F(WriterModes, LoadRepeatsTheFilesUntilTheRecordCount) {
    ASSERT_EQ(write({input("1.csv", "1,7\n2,8\n")}, 0, 5), 0);
    EXPECT_EQ(ids(), (Ids{"1", "2", "1", "2", "1"}));
}

// The first round gives 1a 2a 2b; the shorter file does not restart on its own, but waits until
// the longest is done. The second round stops at 2a, the fifth record.
TEST_F(WriterModes, LoadAndRoundRobinStartsOverAfterTheLongestFile) {
    ASSERT_EQ(write({input("1.csv", "1a\n"), input("2.csv", "2a\n2b\n")}, 1, 5), 0);
    EXPECT_EQ(ids(), (Ids{"1a", "2a", "2b", "1a", "2a"}));
}

// With no records the count of 3 can never be reached, so the write has to fail rather than go
// round again. The document must also be gone afterwards, though write() had already created it by
// opening it.
TEST_F(WriterModes, LoadModesEndOnInputWithoutRecords) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(write({input("1.csv", ""), input("2.csv", "")}, 0, 3), 2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("errorCode = 138"), std::string::npos);
    EXPECT_FALSE(std::ifstream(document()).good());
}

TEST_F(WriterModes, LoadAndRoundRobinEndsOnInputWithoutRecords) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(write({input("1.csv", "")}, 1, 3), 2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("errorCode = 138"), std::string::npos);
}

// The id is the last field of these lines, so a CR left behind would show up as "1a\r".
TEST_F(WriterModes, CrLfLineEndsLeaveNoCrInTheLastField) {
    ASSERT_EQ(write({input("1.csv", "1a\r\n1b\r\n")}, 1, 0), 0);
    EXPECT_EQ(ids(), (Ids{"1a", "1b"}));
}

TEST_F(WriterModes, ScalarParserSplitsAtEveryComma) {
    // "x\,5" gives id "x\" and n 5: the scalar parser has no escapes and no last-field rule.
    ASSERT_EQ(write({input("1.csv", "x\\,5\n")}, 1, 0), 0);
    EXPECT_EQ(ids(), (Ids{"x\\"}));
}

TEST_F(WriterModes, ScalarParserRefusesAFieldNoAttributeTakes) {
    // "x\,5,6" has a third field, which the two attributes leave over: refused, not dropped.
    testing::internal::CaptureStderr();
    EXPECT_EQ(write({input("1.csv", "x\\,5,6\n")}, 1, 0), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "line 4: 3 fields, more than the 2 attributes of its record type"),
              std::string::npos);
}

}  // namespace
