// XML reader: header and records parsed back, text gathered whole, structures, and the
// errors of malformed, mismatched and incomplete documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipdr/document.h"
#include "ipdr/schema_loading.h"
#include "ipdr/xml_reader.h"
#include "sample_records.h"
#include "xml_test_support.h"

namespace ipdr::testing {
namespace {

// Writes small documents to a file, reads them back and compares the results with literal expected
// values. A document is put together from a head, records and an end, then changed by text
// replacement where a test needs a defect. The header must be read first: that pass fills the
// header, checks the document and sets up the context from which records are then taken one by
// one. Tests without a schema go through Parsed, parse and next, while SchemaTypedRead loads the
// service definition between header and record, so values come out typed rather than as texts.
// Both holders release their context and header when the test ends.
const std::string kHead =
    "<?xml version=\"1.0\"?>\n"
    "<IPDRDoc xmlns=\"http://www.ipdr.org/namespaces/ipdr\"\n"
    "xmlns:x=\"http://x.example/ns\"\n"
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "xsi:schemaLocation=\"http://x.example/ns http://x.example/a.xsd http://y/ns http://y/b.xsd\" "
    "\n"
    "docId=\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"\n"
    "creationTime=\"2020-01-02T03:04:05.006Z\"\n"
    "IPDRRecorderInfo=\"rec &amp; 1\"\n"
    "version=\"3.5\">\n";
// Closes the root element as well, so a document is complete once this is appended. The count is
// fixed at 1 and is used unchanged after zero, one or two records.
const std::string kEnd =
    "<IPDRDoc.End\ncount=\"1\" endTime=\"2020-01-02T04:00:00.000Z\"></IPDRDoc.End>\n</IPDRDoc>\n";

// The creation time and sequence number placed before the body do not appear among the attributes
// the tests expect, so expected lists start with the body's first element. The type is written
// with a prefix, which a 3.5 read drops and the older version read keeps.
std::string record(const std::string& body) {
    return " <IPDR xsi:type=\"ipdr:T\">\n<IPDRCreationTime>2020-01-02T03:04:05.006Z"
           "</IPDRCreationTime>\n<seqNum>1</seqNum>\n" +
           body + "</IPDR>\n";
}

// A parsed document: the header and the context holding the queued records.
struct Parsed {
    IPDRCommonParameters* ctx = nullptr;
    IPDRHeader* header = newIPDRHeader();
    int result = 0;
    int code = 0;
    // The schema name space list hangs off the header and is released by its own call, which has
    // to come before the header that leads to it is freed.
    ~Parsed() {
        freeListSchemaNameSpace(&header->schemaNameSpace);
        freeIPDRHeader(header);
        freeIPDRCommonParameters(ctx);
    }
};

// Call this once for a given Parsed: a second call would overwrite ctx and lose the first context.
// An empty version leaves the context without one, so the document's own version is taken. The
// outcome is left in p.result and p.code for the test to check.
void parse(const XmlFile& file, Parsed& p, const char* version = "3.5") {
    p.ctx = file.readContext(version);
    p.result = readIPDRXMLHeaderHelper(p.ctx, p.header, &p.code);
}

// The next record read, or NULL at the end (free with freeRecord).
FNFData* next(IPDRCommonParameters* ctx, int* result, int* code) {
    // The record is created here and handed over by address, because the reader sets the pointer
    // to NULL at the end of the document. After a failure the caller still passes the result to
    // freeRecord.
    FNFData* r = newFNFData();
    *result = readIPDRXMLRecordHelper(ctx, &r, code);
    return r;
}

// Copies the names in list order, so a comparison checks order as well as content. A null list
// gives an empty vector.
std::vector<std::string> names(const ListAttributeDescriptor* list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next)
        out.push_back(list->pAttributeDescriptor->attributeName);
    return out;
}

TEST(XmlReader, HeaderFieldsAndDocumentEnd) {
    XmlFile file;
    file.write(kHead + kEnd);
    Parsed p;
    parse(file, p);
    ASSERT_EQ(p.result, 0) << p.code;
    EXPECT_EQ(p.ctx->DocState, READABLE);
    EXPECT_EQ(p.header->majorVersion, 3);
    EXPECT_EQ(p.header->minorVersion, 5);
    // The head holds "rec &amp; 1", so this also shows that entities in attribute values are
    // resolved.
    EXPECT_EQ(p.header->ipdrRecorderInfo.value_or(""), "rec & 1");
    EXPECT_EQ(p.header->docId.value_or(""), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(p.header->defaultNameSpaceURI, "http://www.ipdr.org/namespaces/ipdr");
    // 2020-01-02T03:04:05.006Z in milliseconds since 1970: 1577923200 seconds up to midnight plus
    // 11045 for the time of day, then 006 milliseconds.
    EXPECT_EQ(p.header->startTime, 1577934245006LL);
    ASSERT_NE(p.header->nameSpaceInfo, nullptr);
    // Of the three xmlns declarations just x is listed: the unprefixed one goes to
    // defaultNameSpaceURI, and xsi is left out.
    EXPECT_EQ(p.header->nameSpaceInfo->ID, "x");
    EXPECT_EQ(p.header->nameSpaceInfo->next, nullptr);
    // schemaLocation holds alternating pairs of namespace and location. The four texts in the head
    // are split into two lists of two, and entries at the same position belong together.
    std::vector<std::string> spaces, uris;
    for (auto* n = p.header->schemaNameSpace; n != nullptr; n = n->next) spaces.push_back(n->text);
    for (auto* n = p.header->serviceDefinitionURI; n != nullptr; n = n->next)
        uris.push_back(n->text);
    EXPECT_EQ(spaces, (std::vector<std::string>{"http://x.example/ns", "http://y/ns"}));
    EXPECT_EQ(uris, (std::vector<std::string>{"http://x.example/a.xsd", "http://y/b.xsd"}));
    DocEnd end{};
    int code = 0;
    ASSERT_EQ(readIPDRXMLDocEndHelper(p.ctx, &end, &code), 0);
    // This is the number stated in the end element, not a tally: the document has no records and
    // still gives 1.
    EXPECT_EQ(end.count, 1);
    EXPECT_EQ(end.endTime, 1577937600000LL);
}

TEST(XmlReader, TextOfAnElementIsGatheredWhole) {
    XmlFile file;
    // Expat may deliver the text of one element in several pieces, typically splitting at entities
    // and line breaks. The first two elements force such splits, the third is blanks alone, and
    // the self-closing one has no text at all. Blanks must survive and the empty element must
    // still give a value, or later values would no longer line up with their attributes.
    file.write(kHead +
               record("<a>  two  blanks &amp; x &lt; y &gt; &quot;z&quot;  </a>\n"
                      "<b>line one\n   line two</b>\n<c>   </c>\n<d/>\n<e>R&amp;D</e>\n") +
               kEnd);
    Parsed p;
    parse(file, p);
    ASSERT_EQ(p.result, 0) << p.code;
    int result = 0, code = 0;
    FNFData* r = next(p.ctx, &result, &code);
    ASSERT_EQ(result, 0) << code;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->typeName_, "T");
    EXPECT_EQ(names(r->attributeList_), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(describeValues(r->dataList_),
              "40='  two  blanks & x < y > \"z\"  '\n"
              "40='line one\n   line two'\n"
              "40='   '\n"
              "40=''\n"
              "40='R&D'\n");
    freeRecord(r);
    // Running out of records is a success with a NULL record, so a caller has to test the pointer
    // as well as the result.
    r = next(p.ctx, &result, &code);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(result, 0);
}

TEST(XmlReader, RepeatedElementsBecomeOneArray) {
    XmlFile file;
    // Two records using the same element name, repeated in the first and single in the second,
    // show whether the array form leaks from one record into the next.
    file.write(kHead + record("<a>1</a>\n<b>x</b>\n<b>y</b>\n<b>z</b>\n") +
               record("<b>only</b>\n") + kEnd);
    Parsed p;
    parse(file, p);
    ASSERT_EQ(p.result, 0) << p.code;
    int result = 0, code = 0;
    FNFData* r = next(p.ctx, &result, &code);
    ASSERT_EQ(result, 0) << code;
    EXPECT_EQ(names(r->attributeList_), (std::vector<std::string>{"a", "b"}));
    // A nonzero noOfElements marks the attribute as an array. The three b elements share one
    // attribute and one value, which keeps both lists at two entries.
    EXPECT_NE(r->attributeList_->next->pAttributeDescriptor->noOfElements, 0);
    EXPECT_EQ(describeValues(r->dataList_), "40='1'\nARRAY [3: 40='x' 40='y' 40='z']\n");
    freeRecord(r);
    r = next(p.ctx, &result, &code);
    // Back to zero for a single b: definitions are built afresh from what the record itself
    // contains.
    EXPECT_EQ(r->attributeList_->pAttributeDescriptor->noOfElements, 0);
    EXPECT_EQ(describeValues(r->dataList_), "40='only'\n");
    freeRecord(r);
}

TEST(XmlReader, StructureInsideStructureGivesOneValue) {
    XmlFile file;
    file.write(kHead +
               record("<s>\n<a>1</a>\n<t>\n<x>2</x>\n<x>3</x>\n<y>4</y>\n</t>\n<b>5</b>\n</s>\n"
                      "<after>6</after>\n") +
               kEnd);
    Parsed p;
    parse(file, p);
    ASSERT_EQ(p.result, 0) << p.code;
    int result = 0, code = 0;
    FNFData* r = next(p.ctx, &result, &code);
    ASSERT_EQ(result, 0) << code;
    EXPECT_EQ(names(r->attributeList_), (std::vector<std::string>{"s", "after"}));
    const AttributeDescriptor* s = r->attributeList_->pAttributeDescriptor;
    // The type name is the element name with "Element" added, and it is the key under which the
    // structure's definition is found in definitionList_.
    EXPECT_EQ(s->schemaType, "sElement");
    // The inner structure is flattened into the outer one: t has no group of its own, and its
    // members x and y stand in its place between a and b. The number before the colon counts the
    // occurrences, so x, given twice, is [2: 40='2' 40='3'] while the others have one.
    EXPECT_EQ(describeValues(r->dataList_),
              "STRUCTURE 1 { 40[1: 40='1'] 40[2: 40='2' 40='3'] 40[1: 40='4'] 40[1: 40='5'] }\n"
              "40='6'\n");
    // The definitions: s, its type with members a, t, b, then t's type with x and y.
    const AttributeDescriptor* sType = nullptr;
    const AttributeDescriptor* tType = nullptr;
    for (auto* n = r->definitionList_; n != nullptr; n = n->next) {
        if (n->pAttributeDescriptor->attributeName == "sElement") sType = n->pAttributeDescriptor;
        if (n->pAttributeDescriptor->attributeName == "tElement") tType = n->pAttributeDescriptor;
    }
    ASSERT_NE(sType, nullptr);
    ASSERT_NE(tType, nullptr);
    // Unlike the values, the definition keeps the nesting: t is one member here, and its own
    // members are listed under its own type.
    EXPECT_EQ(strings(sType->memberNameList), (std::vector<std::string>{"a", "t", "b"}));
    EXPECT_EQ(strings(tType->memberNameList), (std::vector<std::string>{"x", "y"}));
    freeRecord(r);
}

TEST(XmlReader, DuplicateNameIsRefused) {
    XmlFile file;
    // The second a is separated from the first by b, so it does not extend an array as adjacent
    // repeats do, and the record fails with 48. The header read still succeeds, so the error shows
    // up when the record is converted.
    file.write(kHead + record("<a>1</a>\n<b>2</b>\n<a>3</a>\n") + kEnd);
    Parsed p;
    parse(file, p);
    ASSERT_EQ(p.result, 0) << p.code;
    int result = 0, code = 0;
    FNFData* r = next(p.ctx, &result, &code);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(code, 48);
    freeRecord(r);
}

TEST(XmlReader, VersionFromTheDocumentWhenTheContextHasNone) {
    XmlFile file;
    file.write(kHead + record("<b>x</b>\n<b>y</b>\n") + kEnd);
    Parsed p;
    parse(file, p, "");
    ASSERT_EQ(p.result, 0) << p.code;
    // The context started with an empty version and has taken over the one in the header. The
    // array below shows that the records are then converted as in a 3.5 read.
    EXPECT_EQ(p.ctx->version, "3.5");
    int result = 0, code = 0;
    FNFData* r = next(p.ctx, &result, &code);
    ASSERT_EQ(result, 0) << code;
    EXPECT_EQ(describeValues(r->dataList_), "ARRAY [2: 40='x' 40='y']\n");
    freeRecord(r);
}

// A document of one record of the sample VoIP service type, its startTime (a dateTimeMsec)
// given as the text `startTime`.
std::string voipDocument(const std::string& startTime) {
    // The path is built from the source directory set at compile time and goes into
    // schemaLocation, so the reader loads the schema from the local file that the document names.
    const std::string schema =
        std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/VoIP3.5-A.0.xsd";
    const std::string head =
        "<?xml version=\"1.0\"?>\n"
        "<IPDRDoc xmlns=\"http://www.ipdr.org/namespaces/ipdr\"\n"
        "xmlns:VOIP=\"http://www.ipdr.org/namespaces/VoIP\"\n"
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        "xsi:schemaLocation=\"http://www.ipdr.org/namespaces/VoIP " +
        schema +
        "\" \n"
        "docId=\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"\n"
        "creationTime=\"2020-01-02T03:04:05.006Z\"\n"
        "IPDRRecorderInfo=\"rec\"\n"
        "version=\"3.5\">\n";
    // Several values sit at limits: 4294967295 is 2^32 - 1, 18446744073709551615 is 2^64 - 1, and
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. The second mediaStats leaves out
    // packetsLost to exercise a missing member.
    const std::string body =
        " <IPDR xsi:type=\"VoIP-Type\">\n"
        "<IPDRCreationTime>2020-01-02T03:04:05.006Z</IPDRCreationTime>\n<seqNum>1</seqNum>\n"
        "<VOIP:subscriberId>+4930123456</VOIP:subscriberId>\n"
        "<VOIP:hostName>onu-7</VOIP:hostName>\n"
        "<VOIP:startTime>" +
        startTime +
        "</VOIP:startTime>\n"
        "<VOIP:endTime>2024-12-15T22:03:04.123Z</VOIP:endTime>\n"
        "<VOIP:callId>c1@onu-7</VOIP:callId>\n"
        "<VOIP:lineNumber>200</VOIP:lineNumber>\n"
        "<VOIP:callDirection>originating</VOIP:callDirection>\n"
        "<VOIP:callingNumber>0301234567</VOIP:callingNumber>\n"
        "<VOIP:calledNumber>112</VOIP:calledNumber>\n"
        "<VOIP:callDuration>4294967295</VOIP:callDuration>\n"
        "<VOIP:localIpAddr>10.0.0.10</VOIP:localIpAddr>\n"
        "<VOIP:octetsSent>18446744073709551615</VOIP:octetsSent>\n"
        "<VOIP:octetsReceived>9007199254740993</VOIP:octetsReceived>\n"
        "<VOIP:sipResponseCode>200</VOIP:sipResponseCode>\n"
        "<VOIP:faxRelay>true</VOIP:faxRelay>\n"
        "<VOIP:offeredCodecs>PCMU</VOIP:offeredCodecs>\n"
        "<VOIP:offeredCodecs>PCMA</VOIP:offeredCodecs>\n"
        "<VOIP:mediaStats>\n<codecName>PCMU</codecName>\n<packetsLost>12</packetsLost>\n"
        "<jitterSamples>3</jitterSamples>\n<jitterSamples>5</jitterSamples>\n</VOIP:mediaStats>\n"
        "<VOIP:mediaStats>\n<codecName>G722</codecName>\n<jitterSamples>4</jitterSamples>\n"
        "</VOIP:mediaStats>\n"
        "</IPDR>\n";
    return head + body + kEnd;
}

// A document read with the schemas its header names; *code holds what readIPDR gave.
struct SchemaTypedRead {
    IPDRCommonParameters* ctx = nullptr;
    IPDRHeader* header = newIPDRHeader();
    FNFData* record = newFNFData();
    // Stays -1 unless readIPDR is reached, so a failed header or schema step cannot be mistaken
    // for a record that was refused with 2.
    int result = -1;
    int code = 0;
    explicit SchemaTypedRead(const XmlFile& file) : ctx(file.readContext()) {
        // The order matters: setSchemaData takes the namespaces and schema locations that
        // readHeader has just stored in the header, and the record can be typed only after that.
        // The first failing step ends the sequence and leaves its code in code.
        if (readHeader(ctx, header, &code) != 0 ||
            setSchemaData(ctx, header->nameSpaceInfo, header->serviceDefinitionURI,
                          header->defaultNameSpaceURI.c_str(), &code) != 0) {
            return;
        }
        result = readIPDR(ctx, &record, &code);
    }
    ~SchemaTypedRead() {
        freeRecord(record);
        freeListSchemaNameSpace(&header->schemaNameSpace);
        freeIPDRHeader(header);
        freeIPDRCommonParameters(ctx);
    }
};

TEST(XmlReader, ServiceDefinitionTypesTheRecord) {
    XmlFile file;
    file.write(voipDocument("2024-12-15T22:00:00.123Z"));
    SchemaTypedRead read(file);
    ASSERT_EQ(read.result, 0) << read.code << " " << read.ctx->pExceptionStructure->functionName;
    ASSERT_NE(read.record, nullptr);
    EXPECT_EQ(describeValues(read.record->dataList_),
              "40='+4930123456'\n"
              "40='onu-7'\n"
              "35=1734300000123\n"
              "35=1734300184123\n"
              "40='c1@onu-7'\n"
              "42=200\n"
              "40='originating'\n"
              "40='0301234567'\n"
              "40='112'\n"
              "34=4294967295\n"
              "33=167772170\n"
              "36=18446744073709551615\n"
              "36=9007199254740993\n"
              "45=200\n"
              "41='1'\n"
              "ARRAY [2: 40='PCMU' 40='PCMA']\n"
              "STRUCTURE 2 { 40[1: 40='PCMU'] 34[1: 34=12] 34[2: 34=3 34=5] }"
              " { 40[1: 40='G722'] 34[0:] 34[1: 34=4] }\n");
}

// A time text that names no time its type holds fails the record with the conversion's code:
// 1969-12-31T23:59:59.999Z was read as 0, with success.
TEST(XmlReader, ATimeTextOutsideItsTypeFailsTheRecord) {
    // The first text is one millisecond before 1970, the second has month 13. They fail with
    // different codes, 76 and 77, and the check below tells them apart by their first character.
    for (const char* text : {"1969-12-31T23:59:59.999Z", "2024-13-01T00:00:00.000Z"}) {
        SCOPED_TRACE(text);
        XmlFile file;
        file.write(voipDocument(text));
        SchemaTypedRead read(file);
        // A 2 rather than -1 shows that the header and schema were accepted and that the record
        // itself failed.
        EXPECT_EQ(read.result, 2);
        EXPECT_EQ(read.code, text[0] == '1' ? 76 : 77);
    }
}

// Changes the first occurrence only and returns the text untouched if from is not found. A
// misspelt from would therefore test the intact document without notice.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(XmlReader, RefusedDocumentsQueueNothing) {
    // Has no end element, so a case can add a proper end or a broken one. Cutting 20 characters
    // removes the lines of a and the record's end plus three more, which leaves the text inside
    // the closing seqNum tag: an unclosed token.
    const std::string good = kHead + record("<a>1</a>\n");
    struct Case {
        const char* name;
        std::string document;
        const char* version;
        int code;
    };
    const std::string longText(1200, 'x');
    // Codes of 200 and above are 200 plus expat's own error number: 7 is a mismatched tag, 5 an
    // unclosed token, 4 an invalid token. The major version case uses an empty context version,
    // since a differing one gives 40 as in the version mismatch case. Four nested levels are too
    // deep, whereas the three in StructureInsideStructureGivesOneValue are read. In the document
    // type case, substr(22) drops the 22 characters of the XML declaration line, because a new one
    // is written ahead of the DOCTYPE.
    const std::vector<Case> cases = {
        {"tag mismatch", good + "</IPDRDocX>", "3.5", 200 + 7},
        {"truncated", good.substr(0, good.size() - 20), "3.5", 200 + 5},
        {"not xml", "\x01\x02garbage", "3.5", 200 + 4},
        {"version mismatch", good + kEnd, "3.1", 40},
        {"no docId", replaced(good, "docId=", "docIdX=") + kEnd, "3.5", 127},
        {"bad docId", replaced(good, "6ba7b810", "zzzzzzzz") + kEnd, "3.5", 68},
        {"no creation time", replaced(good, "creationTime=", "x=") + kEnd, "3.5", 126},
        {"no recorder", replaced(good, "IPDRRecorderInfo=", "x=") + kEnd, "3.5", 130},
        {"no default namespace", replaced(good, "xmlns=", "x=") + kEnd, "3.5", 131},
        {"no schema location", replaced(good, "xsi:schemaLocation=", "x=") + kEnd, "3.5", 129},
        {"major version", replaced(good, "version=\"3.5\"", "version=\"4.5\"") + kEnd, "", 29},
        {"text too long", kHead + record("<a>" + longText + "</a>\n") + kEnd, "3.5", 43},
        {"too deep", kHead + record("<a><b><c><d>1</d></c></b></a>\n") + kEnd, "3.5", 43},
        {"document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE IPDRDoc [<!ENTITY e \"x\">]>\n" + good.substr(22) +
             kEnd,
         "3.5", 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlFile file;
        file.write(c.document);
        Parsed p;
        parse(file, p, c.version);
        EXPECT_EQ(p.result, 2);
        EXPECT_EQ(p.code, c.code);
        // Errors inside a record, such as the overlong text, are already found while the header is
        // read. The context is then closed for reading, and no record from before the error is
        // left in the queue.
        EXPECT_EQ(p.ctx->DocState, UNREADABLE);
        EXPECT_EQ(p.ctx->XMLRecordList, nullptr);
    }
}

// A 3.0 document read by a 3.1 context: the header and the records, as texts in document order.
TEST(XmlReader, OlderVersionIsRead) {
    XmlFile file;
    // A 3.1 context accepts 3.0, whereas the same context refuses a 3.5 document with code 40.
    file.write(replaced(kHead, "version=\"3.5\"", "version=\"3.0\"") +
               record("<a>1</a>\n<x:b>two words</x:b>\n") + record("<a>3</a>\n") + kEnd);
    Parsed p;
    ::testing::internal::CaptureStdout();
    parse(file, p, "3.1");
    // This path prints the version to standard output, which is why the call is wrapped in a
    // capture and the exact line is compared.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "The version in the xml file is 3.0\n");
    ASSERT_EQ(p.result, 0) << p.code;
    EXPECT_EQ(p.header->majorVersion, 3);
    EXPECT_EQ(p.header->minorVersion, 0);
    EXPECT_EQ(p.header->ipdrRecorderInfo, "rec & 1");
    int result = 0;
    FNFData* first = next(p.ctx, &result, &p.code);
    ASSERT_EQ(result, 0) << p.code;
    ASSERT_NE(first, nullptr);
    // Prefixes are kept here, both in the type name and in x:b below; a 3.5 read of the same type
    // gives "T".
    EXPECT_EQ(first->typeName_, "ipdr:T");
    EXPECT_EQ(names(first->attributeList_), (std::vector<std::string>{"a", "x:b"}));
    ASSERT_NE(first->dataList_, nullptr);
    EXPECT_STREQ(first->dataList_->value_.IPDRUTF8Array_, "1");
    ASSERT_NE(first->dataList_->next, nullptr);
    EXPECT_STREQ(first->dataList_->next->value_.IPDRUTF8Array_, "two words");
    freeRecord(first);
    FNFData* second = next(p.ctx, &result, &p.code);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->dataList_->value_.IPDRUTF8Array_, "3");
    freeRecord(second);
    FNFData* end = next(p.ctx, &result, &p.code);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(end, nullptr);
}

TEST(XmlReader, NoNamespaceDeclarationGivesTheDefault) {
    XmlFile file;
    file.write(replaced(kHead, "xmlns:x=\"http://x.example/ns\"\n", "") + kEnd);
    Parsed p;
    parse(file, p);
    ASSERT_EQ(p.result, 0) << p.code;
    ASSERT_NE(p.header->nameSpaceInfo, nullptr);
    // With no prefixed namespace left besides xsi, the list is not empty: it gets one entry with
    // an empty ID and the default namespace, so code that walks it still finds a URI.
    EXPECT_EQ(p.header->nameSpaceInfo->ID, "");
    EXPECT_EQ(p.header->nameSpaceInfo->URI, "http://www.ipdr.org/namespaces/ipdr");
}

TEST(XmlReader, NullArgumentsAndHelpers) {
    int code = 0;
    EXPECT_EQ(readIPDRXMLHeaderHelper(nullptr, nullptr, &code), 2);
    EXPECT_EQ(code, 20);
    EXPECT_EQ(readIPDRXMLDocEndHelper(nullptr, nullptr, &code), 2);
    // Returns the error code itself, 20, unlike the readers above, which return 2 and put the code
    // in the last argument.
    EXPECT_EQ(freeXMLParseState(nullptr), 20);
    // Only a declaration with a prefix counts; the bare xmlns, which sets the default namespace,
    // gives 0.
    EXPECT_EQ(isNameSpaceAttribute("xmlns:ipdr"), 1);
    EXPECT_EQ(isNameSpaceAttribute("xmlns"), 0);
    // Names and values alternate and a null pointer ends the list, the layout in which expat
    // passes attributes.
    const char* pairs[] = {"a", "1", "b", "2", nullptr};
    char buffer[8];
    EXPECT_EQ(lookupNamedValue(pairs, "b", buffer, sizeof buffer, &code), 0);
    EXPECT_STREQ(buffer, "2");
    EXPECT_EQ(lookupNamedValue(pairs, "c", buffer, sizeof buffer, &code), 0);
    // A name missing from a list that has entries is no error: the call succeeds and yields a
    // single blank. An empty list, tried next, fails with 1 and code 75, so callers must tell the
    // two apart.
    EXPECT_STREQ(buffer, " ");
    const char* none[] = {nullptr};
    EXPECT_EQ(lookupNamedValue(none, "c", buffer, sizeof buffer, &code), 1);
    EXPECT_EQ(code, 75);
}

}  // namespace
}  // namespace ipdr::testing
