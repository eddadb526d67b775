// Built without an XML parser: reading an XML document fails at once with 123 (the parser
// cannot be made), recorded as the document's failure, and nothing is queued.
#include <gtest/gtest.h>

#include "ipdr/document.h"
#include "xml_test_support.h"

TEST(XmlReaderWithoutParser, ReadingAnXmlDocumentFailsWith123) {
    ipdr::testing::XmlFile file;
    file.write("<?xml version=\"1.0\"?>\n<IPDRDoc version=\"3.5\"></IPDRDoc>\n");
    IPDRCommonParameters* ctx = file.readContext("3.5");
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    EXPECT_EQ(readHeader(ctx, header, &code), 2);
    EXPECT_EQ(code, 123);
    EXPECT_EQ(ctx->DocState, UNREADABLE);
    EXPECT_EQ(ctx->pExceptionStructure->errorCode, 123);
    EXPECT_EQ(ctx->pExceptionStructure->functionName, "readIPDRXMLHeaderHelper");
    EXPECT_EQ(ctx->XMLRecordList, nullptr);
    freeIPDRHeader(header);
    freeIPDRCommonParameters(ctx);
}
