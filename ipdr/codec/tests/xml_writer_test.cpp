// XML writer: golden document texts, escaping, structures, derived types and write errors.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "ipdr/document.h"
#include "ipdr/xml_writer.h"
#include "sample_records.h"
#include "xml_test_support.h"

namespace ipdr::testing {
namespace {

// Drives the XML writer against temporary files and compares the text it leaves there with
// expected text, along with its return values, error codes and document state. Each record is
// built by hand or from the shared samples, passed to the writer with a context, and released
// afterwards by freeRecord. The tests free the context before they read the file, because the text
// has to have left the stream by then. Header lists stay owned by HeaderLists, so a header merely
// borrows them during the call. Refused input is expected to give result 2 and a specific code,
// mostly with a check that the value did not reach the file.
constexpr const char* kDefaultNs = "http://www.ipdr.org/namespaces/ipdr";
constexpr const char* kWriterDocId = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

// Owns the lists a header borrows while it is written.
struct HeaderLists {
    // These heads stay valid across writeHeaderLines, which copies the pointers into a header and
    // detaches them again before that header is freed. The destructor can therefore free each list
    // exactly once, also when an ASSERT leaves the test early.
    ListNameSpaceInfo* spaces = nullptr;
    ListServiceDefinitionURI* uris = nullptr;
    ListSchemaNameSpace* schemaSpaces = nullptr;
    ~HeaderLists() {
        if (spaces != nullptr) freeListNameSpaceInfo(&spaces);
        if (uris != nullptr) freeListServiceDefinitionURI(&uris);
        if (schemaSpaces != nullptr) freeListSchemaNameSpace(&schemaSpaces);
    }
};

// Writes one header from borrowed lists and returns the writer's result. The error code stays
// local, so callers can test success or refusal but not the reason. The version, start time,
// default namespace and document id are fixed so that the tests differ just in lists and recorder
// text.
int writeHeaderLines(IPDRCommonParameters* ctx, HeaderLists& lists, const char* recorder) {
    IPDRHeader* header = newIPDRHeader();
    header->majorVersion = 3;
    header->minorVersion = 5;
    header->ipdrRecorderInfo = recorder;
    header->startTime = 1000;
    header->defaultNameSpaceURI = kDefaultNs;
    header->docId = kWriterDocId;
    header->nameSpaceInfo = lists.spaces;
    header->serviceDefinitionURI = lists.uris;
    header->schemaNameSpace = lists.schemaSpaces;
    int code = 0;
    const int result = writeIPDRXMLHeaderHelper(ctx, header, &code);
    // The writer has to drop these two pointers itself. If they were still set, freeing the header
    // could release lists that HeaderLists frees again in its destructor.
    EXPECT_EQ(header->nameSpaceInfo, nullptr);
    EXPECT_EQ(header->serviceDefinitionURI, nullptr);
    // This list is detached here by hand, for the same ownership reason; unlike the two above, the
    // test does not expect the writer to have cleared it.
    header->schemaNameSpace = nullptr;
    freeIPDRHeader(header);
    return result;
}

// Ends the document with the given record count. The second field stays 0, and
// DocumentEndShowsUtcClock still expects the current time in the text, so callers need not supply
// an end time.
int writeEnd(IPDRCommonParameters* ctx, int count, int* code) {
    DocEnd end{count, 0};
    return writeIPDRXMLDocEndHelper(ctx, &end, code);
}

// A record of a sample type with the sample values of record number i.
FNFData* sampleRecord(int typeIndex, int i) {
    FNFType* type = makeSampleType(typeIndex);
    FNFData* record = newFNFData();
    record->typeName_ = type->serviceType_;
    // The record gets its own attribute list because the type is freed before the function
    // returns. Member names, classes and sizes are passed as nullptr here; they belong to the
    // structure definitions copied in the next loop.
    for (auto* n = type->attributeList_; n != nullptr; n = n->next) {
        const AttributeDescriptor* d = n->pAttributeDescriptor;
        appendListAttributeDescriptor(&record->attributeList_, d->attributeName.c_str(),
                                      d->attributeType.c_str(), d->attributeClass.c_str(),
                                      d->derivedType.c_str(), d->schemaType.c_str(), nullptr,
                                      nullptr, nullptr, d->noOfElements);
    }
    // Definitions describe the structure types that attributes refer to by schema type, so their
    // member lists must come along. Without them a SessionRecord would have values for location
    // and hops but no names for their members.
    for (auto* n = type->definitionList_; n != nullptr; n = n->next) {
        const AttributeDescriptor* d = n->pAttributeDescriptor;
        appendListAttributeDescriptor(
            &record->definitionList_, d->attributeName.c_str(), d->attributeType.c_str(),
            d->attributeClass.c_str(), d->derivedType.c_str(), d->schemaType.c_str(),
            d->memberNameList, d->memberClassList, d->memberSizeList, d->noOfElements);
    }
    record->dataList_ = makeSampleValues(typeIndex, i);
    freeFNFType(type);
    return record;
}

// Covers a complete document in one comparison: header, a flat record, a record with structures
// and arrays, and the end element. Times differ between runs, so they are masked before the texts
// are compared.
TEST(XmlWriter, WholeDocumentGolden) {
    XmlFile file;
    IPDRCommonParameters* ctx = file.writeContext();
    HeaderLists lists;
    appendListNameSpaceInfo(&lists.spaces, "ipdr", kDefaultNs);
    // The ampersand in this URI must come out as &amp; in both the xmlns:x line and the
    // schemaLocation line. The same URI is given below as schema namespace, where it is paired
    // with Usage.xsd.
    appendListNameSpaceInfo(&lists.spaces, "x", "http://x.example/ns?a=1&b=2");
    appendListServiceDefinitionURI(&lists.uris, "http://x.example/Usage.xsd");
    appendListSchemaNameSpace(&lists.schemaSpaces, "http://x.example/ns?a=1&b=2");
    ASSERT_EQ(writeHeaderLines(ctx, lists, "rec<1>&\"2\""), 0);

    int code = 0;
    FNFData* usage = sampleRecord(0, 7);
    ASSERT_EQ(writeIPDRXMLRecordHelper(ctx, usage, &code), 0);
    // The context's record count is what appears as seqNum. The first record shows 1 from the
    // fresh context, and the test sets 2 by hand before the second one.
    ctx->IPDRCount.ipdrRecordCount = 2;
    FNFData* session = sampleRecord(1, 5);
    ASSERT_EQ(writeIPDRXMLRecordHelper(ctx, session, &code), 0);
    ASSERT_EQ(writeEnd(ctx, 2, &code), 0);
    freeIPDRCommonParameters(ctx);

    // Several values sit where a wrong width or sign would show. For record 7, octets is
    // 18000007000000000007, above the signed 64-bit maximum, and ucount is 3999999993, above the
    // signed 32-bit maximum. Arrays have no wrapper element: samples with values 0 and 7 gives two
    // <samples> lines, and each element of hops repeats the whole <hops> structure.
    const std::string expected =
        "<?xml version=\"1.0\"?>\n"
        "<IPDRDoc xmlns=\"http://www.ipdr.org/namespaces/ipdr\"\n"
        "xmlns:x=\"http://x.example/ns?a=1&amp;b=2\"\n"
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        "xsi:schemaLocation=\"http://x.example/ns?a=1&amp;b=2 http://x.example/Usage.xsd\" \n"
        "docId=\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"\n"
        "creationTime=\"TIME\"\n"
        "IPDRRecorderInfo=\"rec&lt;1&gt;&amp;&quot;2&quot;\"\n"
        "version=\"3.5\">\n"
        " <IPDR xsi:type=\"UsageRecord\">\n"
        "<IPDRCreationTime>TIME</IPDRCreationTime>\n"
        "<seqNum>1</seqNum>\n"
        "<subscriberId>sub-7 a&amp;b &lt;c&gt; &quot;d&quot;</subscriberId>\n"
        "<octets>18000007000000000007</octets>\n"
        "<delta>-864197523084</delta>\n"
        "<count>-7</count>\n"
        "<ucount>3999999993</ucount>\n"
        "<ratio>1.75</ratio>\n"
        "<mean>2.3333333333333335</mean>\n"
        "<raw>538453d7</raw>\n"
        "<active>true</active>\n"
        "<level>-121</level>\n"
        "<ulevel>7</ulevel>\n"
        "<port>-7</port>\n"
        "<uport>65528</uport>\n"
        "<samples>0</samples>\n"
        "<samples>7</samples>\n"
        "</IPDR>\n"
        " <IPDR xsi:type=\"SessionRecord\">\n"
        "<IPDRCreationTime>TIME</IPDRCreationTime>\n"
        "<seqNum>2</seqNum>\n"
        "<sessionId>sess-5</sessionId>\n"
        "<location>\n"
        "<cell>5</cell>\n"
        "<tags>tag 0</tags>\n"
        "<tags>tag 1</tags>\n"
        "<point>\n"
        "<x>2.5</x>\n"
        "<y>-2.5</y>\n"
        "</point>\n"
        "</location>\n"
        "<hops>\n"
        "<addr>167772160</addr>\n"
        "<rtts>0</rtts>\n"
        "</hops>\n"
        "<hops>\n"
        "<addr>167772161</addr>\n"
        "<rtts>0</rtts>\n"
        "<rtts>-5</rtts>\n"
        "</hops>\n"
        "<weights>5</weights>\n"
        "<closed>true</closed>\n"
        "</IPDR>\n"
        "<IPDRDoc.End\n"
        "count=\"2\" endTime=\"TIME\"></IPDRDoc.End>\n"
        "</IPDRDoc>\n";
    EXPECT_EQ(maskTimes(file.text()), expected);
    // The text comparison alone would accept a golden text that is itself malformed, so a separate
    // parser confirms that the document is well-formed.
    EXPECT_EQ(file.xmllint(), 0);

    // The writer sets array sizes to what the values hold and keeps the record's values.
    const AttributeDescriptor* samples = nullptr;
    // The loop runs to the end of the list and so leaves the last attribute's descriptor, which is
    // samples in a UsageRecord. A new attribute after it in the sample type would change what is
    // checked here.
    for (auto* n = usage->attributeList_; n != nullptr; n = n->next) {
        samples = n->pAttributeDescriptor;
    }
    EXPECT_EQ(samples->noOfElements, 2);
    // The third attribute of a SessionRecord, after sessionId and location. Its two elements in
    // the values must be reflected in the descriptor.
    const AttributeDescriptor* hops = session->attributeList_->next->next->pAttributeDescriptor;
    EXPECT_EQ(hops->noOfElements, 2);
    // Building the values again from the same type and number gives an untouched reference, so any
    // change the writer made to the session's values shows up as a difference in the description.
    IPDRDataNode* fresh = makeSampleValues(1, 5);
    EXPECT_EQ(describeValues(session->dataList_), describeValues(fresh));
    freeSampleValues(fresh);
    freeRecord(usage);
    freeRecord(session);
}

// Checks how namespaces and schema URIs are joined. With namespaces, the two lists are interleaved
// pair by pair: N1, N2 and S1, S2 become "N1 S1 N2 S2". Without namespaces, the URIs alone are
// listed under the noNamespace attribute.
TEST(XmlWriter, HeaderLocationForms) {
    struct Case {
        const char* name;
        std::vector<const char*> schemaSpaces;
        std::vector<const char*> uris;
        const char* line;
    };
    const Case cases[] = {
        {"two pairs", {"N1", "N2"}, {"S1", "S2"}, "xsi:schemaLocation=\"N1 S1 N2 S2\" \n"},
        {"no namespaces", {}, {"A", "B"}, "xsi:noNamespaceSchemaLocation=\"A B\" \n"},
    };
    // Neither the default namespace nor an entry without a prefix gets an xmlns: line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlFile file;
        IPDRCommonParameters* ctx = file.writeContext();
        HeaderLists lists;
        appendListNameSpaceInfo(&lists.spaces, "ipdr", kDefaultNs);
        // An empty prefix would produce the malformed attribute name xmlns:, which the search for
        // "xmlns:=" below would find.
        appendListNameSpaceInfo(&lists.spaces, "", "HTTP://WWW.IPDR.ORG/namespaces/ipdr");
        for (const char* s : c.schemaSpaces) appendListSchemaNameSpace(&lists.schemaSpaces, s);
        for (const char* u : c.uris) appendListServiceDefinitionURI(&lists.uris, u);
        ASSERT_EQ(writeHeaderLines(ctx, lists, "r"), 0);
        int code = 0;
        ASSERT_EQ(writeEnd(ctx, 0, &code), 0);
        freeIPDRCommonParameters(ctx);
        const std::string text = file.text();
        // The xsi declaration and the location line are searched as one string, so the location
        // must follow directly on the next line, including the space before its line break.
        EXPECT_NE(
            text.find(std::string("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n") +
                      c.line),
            std::string::npos)
            << text;
        EXPECT_EQ(text.find("xmlns:ipdr"), std::string::npos);
        EXPECT_EQ(text.find("xmlns:="), std::string::npos);
        EXPECT_EQ(file.xmllint(), 0);
    }
}

// A record of one structure attribute whose type has a nested structure between two members.
FNFData* nestedRecord() {
    FNFData* record = newFNFData();
    record->typeName_ = "ipdr:NestType";
    appendListAttributeDescriptor(&record->attributeList_, "outer", "UTF8_ARRAY", "Optional",
                                  "UTF8_ARRAY", "ipdr:outerType", nullptr, nullptr, nullptr, 0);
    // The definitions form one flat list in depth-first order: outerType, a, inner, innerType, x,
    // flag, b. The nested type stands right after the member that uses it, so b can be reached
    // only by passing over all of innerType.
    ListAttributeDescriptor** defs = &record->definitionList_;
    appendStructureType(defs, "outerType", {"a", "inner", "b"}, {"0", "0", "0"});
    appendMember(defs, "a", "INTEGER", "int");
    appendListAttributeDescriptor(defs, "inner", "UTF8_ARRAY", "OPTIONAL", "UTF8_ARRAY",
                                  "ipdr:innerType", nullptr, nullptr, nullptr, 0);
    appendStructureType(defs, "innerType", {"x", "flag"}, {"0", "0"});
    appendMember(defs, "x", "UTF8_ARRAY", "string");
    appendMember(defs, "flag", "BOOLEAN", "boolean");
    appendMember(defs, "b", "INTEGER", "int");
    SampleMembers members;
    members.ints(INTEGER, {1});
    members.texts({"x<&>\"y\""});
    ArrayElementNode* flag = nullptr;
    appendListArrayElement(&flag, const_cast<char*>("1"), BOOLEAN);
    // The values are flat as well: 1 for a, the text for x, 1 for flag and 3 for b, with no node
    // for inner itself. The flag node is linked in by hand after the first two, and b follows from
    // a second builder. The order must match the definitions above.
    StructureMemberNode* list = members.take();
    list->next->next = new StructureMemberNode{BOOLEAN, 1, flag, nullptr};
    SampleMembers tail;
    tail.ints(INTEGER, {3});
    list->next->next->next = tail.take();
    SampleValueBuilder values;
    values.structure({list});
    record->dataList_ = values.take();
    return record;
}

// The member after the nested structure is the critical one: if the writer lost its place on
// leaving inner, b would show a value other than 3. No header is written first, so the text starts
// at the IPDR element. The flag text "1" is expected unchanged inside the structure, whereas a
// top-level BOOLEAN comes out as true or false.
TEST(XmlWriter, NestedStructureMembersKeepTheirOwnValues) {
    XmlFile file;
    IPDRCommonParameters* ctx = file.writeContext();
    FNFData* record = nestedRecord();
    int code = 0;
    ASSERT_EQ(writeIPDRXMLRecordHelper(ctx, record, &code), 0);
    freeIPDRCommonParameters(ctx);
    EXPECT_EQ(maskTimes(file.text()),
              " <IPDR xsi:type=\"ipdr:NestType\">\n"
              "<IPDRCreationTime>TIME</IPDRCreationTime>\n"
              "<seqNum>1</seqNum>\n"
              "<outer>\n"
              "<a>1</a>\n"
              "<inner>\n"
              "<x>x&lt;&amp;&gt;&quot;y&quot;</x>\n"
              "<flag>1</flag>\n"
              "</inner>\n"
              "<b>3</b>\n"
              "</outer>\n"
              "</IPDR>\n");
    // Schema types lose their prefix in the record written.
    EXPECT_EQ(record->attributeList_->pAttributeDescriptor->schemaType, "outerType");
    freeRecord(record);
}

// Builds the smallest record that exercises one value: a single attribute v with no structure
// definitions. The record takes over the values, and freeRecord releases both.
FNFData* singleAttributeRecord(const char* type, const char* derived, IPDRDataNode* values) {
    FNFData* record = newFNFData();
    record->typeName_ = "T";
    appendListAttributeDescriptor(&record->attributeList_, "v", type, "Optional", derived, "",
                                  nullptr, nullptr, nullptr, 0);
    record->dataList_ = values;
    return record;
}

// Cuts out the lines between the sequence number and the record's end tag. The 10 is the length of
// the seqNum end tag with its line break. If that tag is missing, the whole document is returned
// so that a failed comparison shows it; if the record has no end tag, the rest of the text is
// returned.
std::string valueLines(const std::string& document) {
    const auto start = document.find("</seqNum>\n");
    const auto end = document.find("</IPDR>");
    if (start == std::string::npos) return document;
    return document.substr(start + 10, end == std::string::npos ? end : end - start - 10);
}

// The texts of derived types. A time value whose text the reader would not give back (before
// 1970, after 9999: -1 was written 1969-12-31T23:59:59.999Z and read back as 0) is refused
// with 76 and no text (a case without line); the first and last times of that span are
// written.
TEST(XmlWriter, DerivedTypeTexts) {
    struct Case {
        const char* type;
        const char* derived;
        int64_t value;
        const char* text;
        const char* line;
    };
    // 0xC0A80001 splits into the bytes 192, 168, 0 and 1. The limits are tested on both sides:
    // 253402300799999 milliseconds is the last instant of 9999, and one more is refused.
    // -62135596800000 is the start of year 1, which fits four digits but is still refused because
    // it lies before 1970.
    const Case cases[] = {
        {"UNSIGNED_INTEGER", "ipV4Addr", 0xC0A80001, nullptr, "<v>192.168.0.1</v>\n"},
        {"INTEGER", "dateTime", 951782400, nullptr, "<v>2000-02-29T00:00:00Z</v>\n"},
        {"HYPER", "dateTimeMsec", 5, nullptr, "<v>1970-01-01T00:00:00.005Z</v>\n"},
        {"HYPER", "dateTimeUsec", 1, nullptr, "<v>1970-01-01T00:00:00.000001Z</v>\n"},
        {"BYTE_ARRAY", "ipV6Addr", 0, "fe80:0:0:0:0:0:0:1", "<v>fe80:0:0:0:0:0:0:1</v>\n"},
        {"BYTE_ARRAY", "UUID", 0, "a&b", "<v>a&amp;b</v>\n"},
        // A derived type without a text form of its own is written by its IPDR type.
        {"BYTE_ARRAY", "macAddr", 0, "00:11<", "<v>00:11&lt;</v>\n"},
        {"BOOLEAN", "BOOLEAN", 0, "0", "<v>false</v>\n"},
        {"UNSIGNED_INTEGER", "UNSIGNED_INTEGER", 0xFFFFFFFF, nullptr, "<v>4294967295</v>\n"},
        {"INTEGER", "dateTime", -1, nullptr, nullptr},
        {"INTEGER", "dateTime", 0, nullptr, "<v>1970-01-01T00:00:00Z</v>\n"},
        {"HYPER", "dateTimeMsec", -1, nullptr, nullptr},
        {"HYPER", "dateTimeMsec", -62135596800000, nullptr, nullptr},
        {"HYPER", "dateTimeMsec", 253402300800000, nullptr, nullptr},
        {"HYPER", "dateTimeMsec", INT64_MAX, nullptr, nullptr},
        {"HYPER", "dateTimeMsec", 253402300799999, nullptr, "<v>9999-12-31T23:59:59.999Z</v>\n"},
        {"HYPER", "dateTimeUsec", -1, nullptr, nullptr},
        {"HYPER", "dateTimeUsec", 253402300800000000, nullptr, nullptr},
        {"HYPER", "dateTimeUsec", 253402300799999999, nullptr,
         "<v>9999-12-31T23:59:59.999999Z</v>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.derived) + " " + std::to_string(c.value));
        SampleValueBuilder values;
        const int code = static_cast<int>(convAttributeTypeToTypeCode(c.type));
        // A case with a text uses that text and ignores its number. HYPER values have a builder
        // call of their own; the remaining numeric types go through scalar with their type code.
        if (c.text != nullptr) {
            values.text(c.text, code);
        } else if (code == HYPER) {
            values.hyper(c.value);
        } else {
            values.scalar(c.value, code);
        }
        XmlFile file;
        IPDRCommonParameters* ctx = file.writeContext();
        FNFData* record = singleAttributeRecord(c.type, c.derived, values.take());
        int error = 0;
        ::testing::internal::CaptureStderr();
        const int result = writeIPDRXMLRecordHelper(ctx, record, &error);
        // The capture has to end in each round, since googletest permits one stderr capture at a
        // time and the next case starts another.
        const std::string said = ::testing::internal::GetCapturedStderr();
        freeIPDRCommonParameters(ctx);
        if (c.line != nullptr) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(valueLines(file.text()), c.line);
        } else {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(error, 76);
            EXPECT_NE(said.find("is no time from 1970 to 9999"), std::string::npos) << said;
            // Refusal must come before the start tag is written, not merely before the value.
            EXPECT_EQ(file.text().find("<v>"), std::string::npos);
        }
        freeRecord(record);
    }
}

// Written in plain digits, this value would take 64 characters: a minus sign and 63 digits. The
// expected text is the short exponent form, complete with its sign and exponent.
TEST(XmlWriter, LongNumberTextsAreWrittenWhole) {
    XmlFile file;
    IPDRCommonParameters* ctx = file.writeContext();
    SampleValueBuilder values;
    values.dbl(-1e62);
    FNFData* record = singleAttributeRecord("DOUBLE", "DOUBLE", values.take());
    int code = 0;
    ASSERT_EQ(writeIPDRXMLRecordHelper(ctx, record, &code), 0);
    freeIPDRCommonParameters(ctx);
    EXPECT_EQ(valueLines(file.text()), "<v>-1e+62</v>\n");
    freeRecord(record);
}

// FLOAT and DOUBLE values are written as the shortest text that reads back to the same
// value, in the lexical form of XML Schema (INF, -INF, NaN for the special values).
TEST(XmlWriter, FloatsAndDoublesAreTheirShortestSchemaTexts) {
    struct Case {
        bool isFloat;
        double value;
        const char* line;
    };
    // The float cases show that the shortest text is sought at float precision. 0.1 must not
    // appear with the extra digits it gains when widened to double. 16777217 is 2^24 + 1, which a
    // float cannot hold, so the cast below already rounds it to 16777216 before the writer sees
    // it.
    const Case cases[] = {
        {false, 1e-7, "<v>1e-07</v>\n"},
        {false, 0.1234567890123, "<v>0.1234567890123</v>\n"},
        {false, -0.5, "<v>-0.5</v>\n"},
        {false, HUGE_VAL, "<v>INF</v>\n"},
        {false, -HUGE_VAL, "<v>-INF</v>\n"},
        {false, std::nan(""), "<v>NaN</v>\n"},
        {true, 0.1, "<v>0.1</v>\n"},
        {true, 16777217.0, "<v>16777216</v>\n"},
        {true, 3.4028234663852886e38, "<v>3.4028235e+38</v>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SampleValueBuilder values;
        if (c.isFloat) {
            values.real(static_cast<float>(c.value));
        } else {
            values.dbl(c.value);
        }
        XmlFile file;
        IPDRCommonParameters* ctx = file.writeContext();
        const char* type = c.isFloat ? "FLOAT" : "DOUBLE";
        FNFData* record = singleAttributeRecord(type, type, values.take());
        int code = 0;
        ASSERT_EQ(writeIPDRXMLRecordHelper(ctx, record, &code), 0);
        freeIPDRCommonParameters(ctx);
        EXPECT_EQ(valueLines(file.text()), c.line);
        freeRecord(record);
    }
}

// A text that XML cannot carry (invalid UTF-8, a control character) fails the record (and so
// the document) before the text reaches the document; every character XML can carry is
// kept, a CR as a character reference.
TEST(XmlWriter, TextsThatXmlCannotCarryFailTheRecord) {
    struct Case {
        const char* text;
        const char* line;  // nullptr: refused with 66
    };
    // The second literal is split because b is a hex digit and would otherwise be read as part of
    // the \x01 escape. In the last case the CR needs a character reference, since an XML parser
    // turns a literal CR into a line feed; tab and line feed are kept as they are.
    const Case cases[] = {
        {"\xff", nullptr},
        {"a\x01"
         "b",
         nullptr},
        {"\xc0\xaf", nullptr},
        {"\xed\xa0\x80", nullptr},
        {"\xf4\x90\x80\x80", nullptr},
        {"\xe2\x82", nullptr},
        {"\xef\xbf\xbe", nullptr},
        {"\xc3\xa9t\xc3\xa9 \xf0\x9f\x93\x9e", "<v>\xc3\xa9t\xc3\xa9 \xf0\x9f\x93\x9e</v>\n"},
        {"a\tb\nc\rd", "<v>a\tb\nc&#13;d</v>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both text-carrying types must apply the same check, so each case runs once as UTF8_ARRAY
        // and once as BYTE_ARRAY.
        for (int code : {UTF8_ARRAY, BYTE_ARRAY}) {
            SampleValueBuilder values;
            values.text(c.text, code);
            XmlFile file;
            IPDRCommonParameters* ctx = file.writeContext();
            const char* type = code == UTF8_ARRAY ? "UTF8_ARRAY" : "BYTE_ARRAY";
            FNFData* record = singleAttributeRecord(type, type, values.take());
            int error = 0;
            ::testing::internal::CaptureStderr();
            const int result = writeIPDRXMLRecordHelper(ctx, record, &error);
            ::testing::internal::GetCapturedStderr();
            freeIPDRCommonParameters(ctx);
            if (c.line == nullptr) {
                EXPECT_EQ(result, 2);
                EXPECT_EQ(error, 66);
                EXPECT_EQ(file.text().find("<v>"), std::string::npos);
            } else {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(valueLines(file.text()), c.line);
            }
            freeRecord(record);
        }
    }
}

// Element names may use only the prefixes that the header declared, and a header whose
// namespace prefix or texts XML cannot carry is refused before it is written.
TEST(XmlWriter, UndeclaredPrefixesAndBadHeaderTextsAreRefused) {
    // The header declares just the prefix x. So x:v and the unprefixed v are accepted, y:v fails
    // with 3 for its undeclared prefix, and 1v fails with 66 because an XML name cannot start with
    // a digit.
    for (const char* name : {"y:v", "x:v", "v", "1v"}) {
        SCOPED_TRACE(name);
        XmlFile file;
        IPDRCommonParameters* ctx = file.writeContext();
        HeaderLists lists;
        appendListNameSpaceInfo(&lists.spaces, "x", "http://x.example/ns");
        ASSERT_EQ(writeHeaderLines(ctx, lists, "r"), 0);
        SampleValueBuilder values;
        values.scalar(1, INTEGER);
        FNFData* record = singleAttributeRecord("INTEGER", "INTEGER", values.take());
        // The helper names the attribute v, so the name under test is put in afterwards, before
        // the record is written.
        record->attributeList_->pAttributeDescriptor->attributeName = name;
        int code = 0;
        ::testing::internal::CaptureStderr();
        const int result = writeIPDRXMLRecordHelper(ctx, record, &code);
        ::testing::internal::GetCapturedStderr();
        const std::string n = name;
        if (n == "y:v") {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(code, 3);
        } else if (n == "1v") {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(code, 66);
        } else {
            EXPECT_EQ(result, 0) << code;
        }
        freeIPDRCommonParameters(ctx);
        freeRecord(record);
    }
    // One bad prefix, containing a space, and two bad recorder texts with a good prefix, so that
    // each refusal has a single cause.
    const std::pair<const char*, const char*> headers[] = {
        {"a b", "r"}, {"x", "r\x02"}, {"x", "\xfe"}};
    for (const auto& [prefix, recorder] : headers) {
        XmlFile file;
        IPDRCommonParameters* ctx = file.writeContext();
        HeaderLists lists;
        appendListNameSpaceInfo(&lists.spaces, prefix, "http://x.example/ns");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(writeHeaderLines(ctx, lists, recorder), 2) << prefix << " " << recorder;
        ::testing::internal::GetCapturedStderr();
        // The state is read while the context still exists. It must remain as writeContext set it,
        // and the empty file below shows that nothing was written before the refusal.
        EXPECT_EQ(ctx->DocState, UNWRITEABLE);
        freeIPDRCommonParameters(ctx);
        EXPECT_EQ(file.text(), "");
    }
}

// STRING is not a type the writer knows, so it stops with code 23 part-way through the record. The
// test requires that no end tag follows, so the broken record cannot pass for a complete one.
TEST(XmlWriter, UnknownAttributeTypeLeavesRecordOpen) {
    XmlFile file;
    IPDRCommonParameters* ctx = file.writeContext();
    SampleValueBuilder values;
    values.text("x", UTF8_ARRAY);
    FNFData* record = singleAttributeRecord("STRING", "STRING", values.take());
    int code = 0;
    EXPECT_EQ(writeIPDRXMLRecordHelper(ctx, record, &code), 2);
    EXPECT_EQ(code, 23);
    freeIPDRCommonParameters(ctx);
    EXPECT_EQ(file.text().find("</IPDR>"), std::string::npos);
    freeRecord(record);
}

// Null arguments must be reported as result 2 rather than crash. The type check has three answers:
// 2 for null, empty or "type", 1 for names such as "structure" or "dateTimeMsec", and 0 for others
// such as "locationType".
TEST(XmlWriter, NullArgumentsAndBasicTypeClasses) {
    int code = 0;
    EXPECT_EQ(writeIPDRXMLHeaderHelper(nullptr, nullptr, &code), 2);
    EXPECT_EQ(code, 20);
    EXPECT_EQ(writeIPDRXMLRecordHelper(nullptr, nullptr, &code), 2);
    EXPECT_EQ(writeIPDRXMLDocEndHelper(nullptr, nullptr, &code), 2);

    EXPECT_EQ(checkForBasicType(nullptr), 2);
    EXPECT_EQ(checkForBasicType(""), 2);
    EXPECT_EQ(checkForBasicType("type"), 2);
    EXPECT_EQ(checkForBasicType("structure"), 1);
    EXPECT_EQ(checkForBasicType("dateTimeMsec"), 1);
    EXPECT_EQ(checkForBasicType("byte array"), 1);
    EXPECT_EQ(checkForBasicType("Integer"), 0);
    EXPECT_EQ(checkForBasicType("locationType"), 0);

    // Escaping makes text longer and no buffer size is passed, so the caller must leave room:
    // these 9 characters grow to 24 plus the terminator. The apostrophe stays as it is, which
    // suits the double-quoted attributes of the header.
    char out[64];
    ASSERT_EQ(escapeXMLText("a&b<c>\"d'", out), 0);
    EXPECT_STREQ(out, "a&amp;b&lt;c&gt;&quot;d'");
    ASSERT_EQ(escapeXMLText("", out), 0);
    EXPECT_STREQ(out, "");
}

TEST(XmlWriter, DocumentEndShowsUtcClock) {
    XmlFile file;
    IPDRCommonParameters* ctx = file.writeContext();
    int code = 0;
    ASSERT_EQ(writeEnd(ctx, 3, &code), 0);
    freeIPDRCommonParameters(ctx);
    const std::string text = file.text();
    const auto at = text.find("endTime=\"");
    ASSERT_NE(at, std::string::npos);
    std::tm tm{};
    // The offset 9 skips endTime=" and the 19 characters run from the year to the seconds, leaving
    // out the milliseconds and the Z.
    ASSERT_NE(strptime(text.substr(at + 9, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &tm), nullptr);
    // timegm reads the fields as UTC, where mktime would apply the local zone. If the writer put
    // local time in the text, the difference would be the zone's offset, well beyond the five
    // minutes allowed on a machine not set to UTC.
    const auto written = std::chrono::system_clock::from_time_t(timegm(&tm));
    const auto skew = std::chrono::system_clock::now() - written;
    EXPECT_LT(std::chrono::abs(skew), std::chrono::minutes(5));
    EXPECT_NE(text.find("count=\"3\""), std::string::npos);
}

// On Linux, writes to /dev/full fail for lack of space. Because stdio buffers the text, the error
// may appear only on a flush, so the writer must still detect it at the document end and return
// code 15. The context starts as WRITEABLE here, which makes the change to UNWRITEABLE visible.
TEST(XmlWriter, FullDiskFailsTheDocumentEnd) {
    IPDRCommonParameters* ctx = newIPDRCommonParameters();
    populateIPDRCommonParameters(ctx, XML, std::fopen("/dev/full", "w"), "/dev/full", WRITEABLE, 1,
                                 9, 1, nullptr, nullptr);
    ASSERT_NE(ctx->StreamHandle, nullptr);
    int code = 0;
    EXPECT_EQ(writeEnd(ctx, 0, &code), 2);
    EXPECT_EQ(code, 15);
    EXPECT_EQ(ctx->DocState, UNWRITEABLE);
    freeIPDRCommonParameters(ctx);
}

}  // namespace
}  // namespace ipdr::testing
