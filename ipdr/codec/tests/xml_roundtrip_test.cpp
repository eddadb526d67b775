// XML round trip through the document API: 1000 records of two types written, checked with
// xmllint, and read back typed against a schema lookup (and untyped without one).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ipdr/document.h"
#include "sample_records.h"
#include "xml_test_support.h"

namespace ipdr::testing {
namespace {

// Writes sample records as XML through the document API, has xmllint check the file and reads the
// records back in a new context. What the reader returns depends on the schema lookups placed in
// that context before readHeader: with them values get their types, without them they stay texts.
// The lookups are built by hand, one per record type, from entries that refer to each other by
// name. Comparison works on the text that describeValues makes of a value list, with the expected
// list generated anew from the record number.
constexpr const char* kNs = "http://www.ipdr.org/namespaces/ipdr";
constexpr int kRecords = 1000;

// The XML encoding's documented type change: UNSIGNED_BYTE values come back as BYTE.
int xmlReadBackCode(int code, bool) {
    return code == UNSIGNED_BYTE ? BYTE : code;
}

void appendElement(SchemaLookup* lookup, const std::string& name, const char* type,
                   const char* schemaType, int noOfElements,
                   std::initializer_list<const char*> members = {},
                   std::initializer_list<const char*> sizes = {}, int optional = 1) {
    ListString* memberList = sampleStrings(members);
    ListString* sizeList = sampleStrings(sizes);
    SchemaElement* e = newSchemaElement();
    const std::string key = lookup->serviceType_ + "$" + kNs + "$" + name;
    setSchemaElement(e, key.c_str(), type, schemaType, "", type, nullptr, nullptr, nullptr, nullptr,
                     memberList, nullptr, sizeList, noOfElements, optional);
    appendListSchemaElement(&lookup->elementList_, e);
    // The element and both string lists are released here, so what the lookup keeps must not
    // depend on them.
    freeSchemaElement(e);
    // The string lists can be null, as when an entry has no members.
    if (memberList != nullptr) freeListString(&memberList);
    if (sizeList != nullptr) freeListString(&sizeList);
}

// Loads a schema lookup per sample type into the context, as setSchemaData would.
void loadSampleSchema(IPDRCommonParameters* ctx) {
    appendListNameSpaceInfo(&ctx->pSchema->nameSpaceInfo, "ipdr", kNs);
    for (int t = 0; t < 2; ++t) {
        SchemaLookup* lookup = newSchemaLookup();
        lookup->serviceType_ = t == 0 ? "UsageRecord" : "SessionRecord";
        for (const SampleAttribute& a : t == 0 ? usageAttributes() : sessionAttributes()) {
            // The identifier is mandatory; the others may be absent (empty arrays).
            const bool id = std::string(a.name).find("Id") != std::string::npos;
            // The search for "Id" is case-sensitive and matches anywhere in the name. Marking the
            // rest optional matters because an empty array is written as no element at all, and
            // its absence must not count as an error.
            appendElement(lookup, a.name, a.type, a.schemaType, a.noOfElements, {}, {}, id ? 0 : 1);
        }
        if (t == 1) {
            // Sizes pair up with members by position: cell has 0, tags -1 and point 0.
            appendElement(lookup, "locationType", "STRUCTURE", "structure", 0,
                          {"cell", "tags", "point"}, {"0", "-1", "0"});
            appendElement(lookup, "cell", "INTEGER", "int", 0);
            appendElement(lookup, "tags", "UTF8_ARRAY", "string", 0);
            // A member that is itself a structure takes two entries: point names pointType as its
            // schema type, and the pointType entry lists the members x and y, which have entries
            // of their own.
            appendElement(lookup, "point", "UTF8_ARRAY", "pointType", 0);
            appendElement(lookup, "pointType", "STRUCTURE", "structure", 0, {"x", "y"}, {"0", "0"});
            appendElement(lookup, "x", "DOUBLE", "double", 0);
            appendElement(lookup, "y", "DOUBLE", "double", 0);
            appendElement(lookup, "hopsType", "STRUCTURE", "structure", 0, {"addr", "rtts"},
                          {"0", "-1"});
            appendElement(lookup, "addr", "UNSIGNED_INTEGER", "unsignedInt", 0);
            appendElement(lookup, "rtts", "SHORT", "short", 0);
        }
        // Done only after all entries are in, because the local lookup is freed straight
        // afterwards.
        appendListSchemaLookup(ctx->pSchema, lookup);
        freeSchemaLookup(lookup);
    }
    ctx->pSchema->loaded = 1;
}

// Writes the sample document through the document API; record i has type i % 2.
void writeSampleDocument(const XmlFile& file, int records = kRecords) {
    // Used by the tests as a plain pointer, so it has to be freed explicitly at the end.
    IPDRCommonParameters* ctx = file.writeContext();
    ListNameSpaceInfo* spaces = nullptr;
    appendListNameSpaceInfo(&spaces, "", kNs);
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "http://x.example/Sample3.5.xsd");
    uint64_t now = 0;
    int code = 0;
    // getTime delivers an unsigned value while writeHeader takes a signed one, hence the cast
    // below.
    getTime(&now, &code);
    ASSERT_EQ(writeHeader(ctx, static_cast<int64_t>(now), "recorder", kNs, spaces, uris,
                          "6ba7b810-9dad-11d1-80b4-00c04fd430c8", nullptr, &code),
              0)
        << code;
    FNFType* types[2] = {makeSampleType(0), makeSampleType(1)};
    for (int i = 0; i < records; ++i) {
        IPDRDataNode* values = makeSampleValues(i % 2, i);
        FNFData* record = newFNFData();
        ASSERT_EQ(createFNFData(ctx, types[i % 2], values, record, &code), 0) << code;
        ASSERT_EQ(writeIPDR(ctx, record, &code), 0) << code;
        // The record goes first, then the values it was created from; the type stays for the
        // records still to come.
        freeFNFData(record);
        freeSampleValues(values);
    }
    ASSERT_EQ(writeDocEnd(ctx, &code), 0) << code;
    freeFNFType(types[0]);
    freeFNFType(types[1]);
    freeListNameSpaceInfo(&spaces);
    freeListServiceDefinitionURI(&uris);
    // Freeing the context closes the stream, so the file is complete before xmllint or a reader
    // opens it.
    freeIPDRCommonParameters(ctx);
}

// Doubles and floats as their six-decimal text gives them back.
// What record i should read back as: the written values exactly (FLOAT and DOUBLE included),
// without the empty arrays and structure arrays, which the XML encoding writes as no element.
std::string expectedValues(int i) {
    IPDRDataNode* values = makeSampleValues(i % 2, i);
    // Each top-level value is one line of the description, with the members of a structure inside
    // that line. UNSIGNED_BYTE is turned into BYTE on the way, as the reader will give it.
    std::istringstream lines(describeValues(values, xmlReadBackCode));
    freeSampleValues(values);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        // Whole lines are compared, so only empty values at the top level are dropped; an empty
        // member inside a structure's line stays in the expected text.
        if (line == "ARRAY [0:]" || line == "STRUCTURE 0") continue;
        out += line + "\n";
    }
    return out;
}

TEST(XmlRoundTrip, ThousandRecordsOfTwoTypesReadBackTyped) {
    XmlFile file;
    writeSampleDocument(file);
    EXPECT_EQ(file.xmllint(), 0);

    IPDRCommonParameters* ctx = file.readContext();
    // The lookups have to be in place before reading starts, as they give the values their types.
    loadSampleSchema(ctx);
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    ASSERT_EQ(readHeader(ctx, header, &code), 0) << code;
    EXPECT_EQ(ctx->version, "3.5");
    int read = 0;
    for (;;) {
        FNFData* record = newFNFData();
        ASSERT_EQ(readIPDR(ctx, &record, &code), 0)
            << code << " at record " << read << " " << ctx->pExceptionStructure->functionName;
        // A null record with return value 0 marks the end of the records, so read is then the
        // number of records seen.
        if (record == nullptr) break;
        EXPECT_EQ(record->typeName_, read % 2 == 0 ? "UsageRecord" : "SessionRecord");
        EXPECT_EQ(describeValues(record->dataList_), expectedValues(read)) << "record " << read;
        freeRecord(record);
        ++read;
    }
    EXPECT_EQ(read, kRecords);
    // Every record read back valid: not a warning on the way.
    for (IPDRErrorNode* n = ctx->IPDRErrorList; n != nullptr; n = n->next) {
        // readIPDR can return 0 and still leave warnings in this list, so each entry is reported
        // with its code and origin instead of just testing the list for null.
        ADD_FAILURE() << "warning " << n->errorCode << " from " << n->functionName;
    }
    DocEnd end{};
    ASSERT_EQ(readDocEnd(ctx, &end, &code), 0) << code;
    EXPECT_EQ(end.count, kRecords);
    // The schemaNameSpace list has its own free call, made while the header that holds its head
    // still exists.
    freeListSchemaNameSpace(&header->schemaNameSpace);
    freeIPDRHeader(header);
    freeIPDRCommonParameters(ctx);
}

// The scalar values of usage record i (its INTEGER array left out): what an IPDR 3.1 record
// can hold.
IPDRDataNode* scalarUsageValues(int i) {
    IPDRDataNode* values = makeSampleValues(0, i);
    // Stops at the last node but one: for A, B, C it ends on B, because C has no successor. The
    // list must have at least two nodes, or the loop condition would follow a null pointer.
    IPDRDataNode* last = values;
    while (last->next->next != nullptr) last = last->next;
    freeSampleValues(last->next);
    // Cuts the link to the node just freed, so that neither describeValues nor a later
    // freeSampleValues reaches it.
    last->next = nullptr;
    return values;
}

// An IPDR 3.1 XML document: written through the document API, its records read back typed by
// the schema lookup (the version 3.1 typing of descriptors and values), every value exact.
TEST(XmlRoundTrip, Version31RecordsReadBackTyped) {
    constexpr int kCount = 200;
    XmlFile file;
    {
        IPDRCommonParameters* ctx = file.writeContext("3.1");
        ListNameSpaceInfo* spaces = nullptr;
        appendListNameSpaceInfo(&spaces, "", kNs);
        ListServiceDefinitionURI* uris = nullptr;
        appendListServiceDefinitionURI(&uris, "http://x.example/Sample3.1.xsd");
        int code = 0;
        ASSERT_EQ(writeHeader(ctx, 1000, "recorder", kNs, spaces, uris,
                              "6ba7b810-9dad-11d1-80b4-00c04fd430c8", nullptr, &code),
                  0)
            << code;
        FNFType* type = makeSampleType(0);
        // The type without its last attribute, the array.
        ListAttributeDescriptor* a = type->attributeList_;
        while (a->next->next != nullptr) a = a->next;
        ListAttributeDescriptor* array = a->next;
        // The type loses its last attribute just as scalarUsageValues loses its last value, which
        // keeps attributes and values matched one to one in createFNFData.
        a->next = nullptr;
        for (int i = 0; i < kCount; ++i) {
            IPDRDataNode* values = scalarUsageValues(i);
            FNFData* record = newFNFData();
            ASSERT_EQ(createFNFData(ctx, type, values, record, &code), 0) << code;
            ASSERT_EQ(writeIPDR(ctx, record, &code), 0) << code;
            freeFNFData(record);
            freeSampleValues(values);
        }
        ASSERT_EQ(writeDocEnd(ctx, &code), 0) << code;
        // Hooks the array attribute on again so that freeFNFType releases the whole list.
        a->next = array;
        freeFNFType(type);
        freeListNameSpaceInfo(&spaces);
        freeListServiceDefinitionURI(&uris);
        // The writing context ends within this block, which closes the file before xmllint and the
        // reading context use it.
        freeIPDRCommonParameters(ctx);
    }
    EXPECT_EQ(file.xmllint(), 0);
    // Looks into the raw text, so the version is checked without relying on the reader.
    EXPECT_NE(file.text().find("version=\"3.1\""), std::string::npos);

    IPDRCommonParameters* ctx = file.readContext("3.1");
    loadSampleSchema(ctx);
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    ASSERT_EQ(readHeader(ctx, header, &code), 0) << code;
    EXPECT_EQ(header->majorVersion, 3);
    int read = 0;
    for (;; ++read) {
        FNFData* record = newFNFData();
        ASSERT_EQ(readIPDR(ctx, &record, &code), 0)
            << code << " at record " << read << " " << ctx->pExceptionStructure->functionName;
        if (record == nullptr) break;
        EXPECT_EQ(record->typeName_, "UsageRecord");
        // Typed by the schema: the descriptors carry the schema's types.
        EXPECT_EQ(record->attributeList_->next->pAttributeDescriptor->attributeType,
                  "UNSIGNED_HYPER");
        IPDRDataNode* expected = scalarUsageValues(read);
        // No lines need dropping here as in expectedValues, because the only array was taken out
        // of the record; just the UNSIGNED_BYTE code is mapped to BYTE.
        EXPECT_EQ(describeValues(record->dataList_), describeValues(expected, xmlReadBackCode))
            << "record " << read;
        freeSampleValues(expected);
        freeRecord(record);
    }
    EXPECT_EQ(read, kCount);
    // Reading all 200 records must not have left a single warning.
    EXPECT_EQ(ctx->IPDRErrorList, nullptr);
    freeListSchemaNameSpace(&header->schemaNameSpace);
    freeIPDRHeader(header);
    freeIPDRCommonParameters(ctx);
}

TEST(XmlRoundTrip, WithoutSchemaValuesStayTexts) {
    XmlFile file;
    writeSampleDocument(file, 100);
    // No schema is loaded into this context, so nothing tells the reader the type of an element.
    IPDRCommonParameters* ctx = file.readContext("3.5");
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    ASSERT_EQ(readHeader(ctx, header, &code), 0) << code;
    int read = 0;
    for (;;) {
        FNFData* record = newFNFData();
        ASSERT_EQ(readIPDR(ctx, &record, &code), 0) << code << " at record " << read;
        if (record == nullptr) break;
        // 14 is even, so this is a usage record, and its first value is the subscriber id.
        if (read == 14) {
            // Record 14: the subscriber id with blanks and XML specials, text for text.
            ASSERT_NE(record->dataList_, nullptr);
            // The ampersand and the angle bracket cannot stand as they are in XML text, so this
            // match shows that they were escaped on writing and restored on reading.
            EXPECT_STREQ(record->dataList_->value_.IPDRUTF8Array_, "sub-14 a&b <c> \"d\"");
            EXPECT_EQ(record->dataList_->typeCode_, UTF8_ARRAY);
        }
        freeRecord(record);
        ++read;
    }
    EXPECT_EQ(read, 100);
    freeListSchemaNameSpace(&header->schemaNameSpace);
    freeIPDRHeader(header);
    freeIPDRCommonParameters(ctx);
}

// The member b follows the nested structure inner within outer. Its value 3 must not be lost or
// mixed up with the values of inner when the reader returns to the outer level.
TEST(XmlRoundTrip, MemberAfterANestedStructureKeepsItsValue) {
    XmlFile file;
    file.write(std::string("<?xml version=\"1.0\"?>\n<IPDRDoc xmlns=\"") + kNs +
               "\"\nxmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
               "xsi:noNamespaceSchemaLocation=\"N.xsd\" \n"
               "docId=\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"\n"
               "creationTime=\"2020-01-02T03:04:05.006Z\"\nIPDRRecorderInfo=\"r\"\n"
               "version=\"3.5\">\n <IPDR xsi:type=\"NestType\">\n"
               "<outer>\n<a>1</a>\n<inner>\n<x>t</x>\n<flag>true</flag>\n</inner>\n<b>3</b>\n"
               "</outer>\n</IPDR>\n<IPDRDoc.End\ncount=\"1\" endTime=\"2020-01-02T03:04:05.006Z\">"
               "</IPDRDoc.End>\n</IPDRDoc>\n");
    IPDRCommonParameters* ctx = file.readContext("3.5");
    appendListNameSpaceInfo(&ctx->pSchema->nameSpaceInfo, "ipdr", kNs);
    SchemaLookup* lookup = newSchemaLookup();
    lookup->serviceType_ = "NestType";
    // outer must be present, as the last argument is 0. Its schema type leads to the outerType
    // entry, which lists the members in document order.
    appendElement(lookup, "outer", "UTF8_ARRAY", "outerType", 0, {}, {}, 0);
    appendElement(lookup, "outerType", "STRUCTURE", "structure", 0, {"a", "inner", "b"},
                  {"0", "0", "0"});
    appendElement(lookup, "a", "INTEGER", "int", 0);
    // The second level works the same way: inner leads to innerType, whose members x and flag have
    // their own entries in this same lookup.
    appendElement(lookup, "inner", "UTF8_ARRAY", "innerType", 0);
    appendElement(lookup, "innerType", "STRUCTURE", "structure", 0, {"x", "flag"}, {"0", "0"});
    appendElement(lookup, "x", "UTF8_ARRAY", "string", 0);
    appendElement(lookup, "flag", "BOOLEAN", "boolean", 0);
    appendElement(lookup, "b", "INTEGER", "int", 0);
    appendListSchemaLookup(ctx->pSchema, lookup);
    freeSchemaLookup(lookup);
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    ASSERT_EQ(readHeader(ctx, header, &code), 0) << code;
    FNFData* record = newFNFData();
    ASSERT_EQ(readIPDR(ctx, &record, &code), 0) << code;
    ASSERT_NE(record, nullptr);
    // The nested structure gets no level of its own: its members stand in document order between a
    // and b. 33 is the code of the INTEGER members, 40 of the text x and 41 of the BOOLEAN flag,
    // whose "true" reads back as '1'.
    EXPECT_EQ(describeValues(record->dataList_),
              "STRUCTURE 1 { 33[1: 33=1] 40[1: 40='t'] 41[1: 41='1'] 33[1: 33=3] }\n");
    freeRecord(record);
    freeListSchemaNameSpace(&header->schemaNameSpace);
    freeIPDRHeader(header);
    freeIPDRCommonParameters(ctx);
}

}  // namespace
}  // namespace ipdr::testing
