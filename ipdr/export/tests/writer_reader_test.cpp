// Document-to-CSV reader: records of a type that no service of the header names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ipdr/document.h"
#include "ipdr/export/doc_to_csv.h"
#include "ipdr/export/document_writer.h"
#include "onu/testing/temp_root.h"

namespace {

// Checks how the record walk ends when the document holds a type that its service list does not.
// An XML document is written from the sample input, then readHeader and generateRawData work in
// turn on one context and its open stream, so the header has to be read first. The walk must
// return 2 with code 26, hand back no record and leave the service list at its single entry.
TEST(WriterReader, RecordWithoutServiceEndsTheWalkWithAnError) {
    onu::testing::TempRoot root;
    // The sample input with its schema named by absolute path.
    std::ifstream sample(std::string(ONU_SOURCE_DIR) + "/samples/ipdr/input/voip-calls.csv");
    std::stringstream text;
    text << sample.rdbuf();
    std::string content = text.str();
    // Everything from the first line break on is kept, so only the schema line changes.
    content = std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/VoIP3.5-A.0.xsd" +
              content.substr(content.find('\n'));
    std::string input = (root / "in.csv").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // writer opens it.
    std::ofstream(input) << content;
    std::string document = (root / "doc.xml").string();
    const char* inputs[] = {input.c_str(), nullptr};
    testing::internal::CaptureStdout();
    ASSERT_EQ(writeIPDRDocument(1, inputs, document.c_str()), 0);
    testing::internal::GetCapturedStdout();

    IPDRCommonParameters* context = newIPDRCommonParameters();
    int code = 0;
    ASSERT_EQ(populateReadIPDRCommonParam(context, &code), 0);
    context->DocType = XML;
    context->DocPath = document;
    context->StreamHandle = std::fopen(document.c_str(), "r");
    IPDRHeader* header = newIPDRHeader();
    ASSERT_EQ(readHeader(context, header, &code), 0) << code;
    if (header->schemaNameSpace) freeListSchemaNameSpace(&header->schemaNameSpace);
    freeIPDRHeader(header);

    // The only service the walk knows is of another type than the document's records.
    ServiceInfo* services = nullptr;
    FNFType* other = newFNFType();
    other->serviceType_ = "Other-Type";
    ASSERT_EQ(appendListServiceInfo(&services, std::tmpfile(), other, nullptr), 0);
    // Starting from a non-null record lets the later null check prove that the call cleared the
    // pointer.
    FNFData* record = newFNFData();
    EXPECT_EQ(generateRawData(context, &record, services, &code), 2);
    EXPECT_EQ(code, 26);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(countListServiceInfo(services), 1);
    freeListServiceInfo(services);
    freeIPDRCommonParameters(context);
}

}  // namespace
