// XML reader on large and self-referencing records: long attribute lists and member lists
// convert like short ones, and structure definitions found by name stay bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipdr/document.h"
#include "ipdr/xml_reader.h"
#include "sample_records.h"
#include "xml_test_support.h"

namespace ipdr::testing {
namespace {

const std::string& kBoundsHead = kPlainDocumentHead;
const std::string kBoundsEnd =
    "<IPDRDoc.End count=\"2\" endTime=\"2020-01-02T04:00:00.000Z\"></IPDRDoc.End>\n</IPDRDoc>\n";

std::string boundsRecord(const std::string& body) {
    return " <IPDR xsi:type=\"T\">\n" + body + "</IPDR>\n";
}

std::string leaf(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

// A context that has parsed the document; released with everything it holds.
struct Reader {
    IPDRCommonParameters* ctx = nullptr;
    IPDRHeader* header = newIPDRHeader();
    int result = 0;
    int code = 0;
    explicit Reader(const XmlFile& file) : ctx(file.readContext("3.5")) {
        result = readIPDRXMLHeaderHelper(ctx, header, &code);
    }
    ~Reader() {
        freeListSchemaNameSpace(&header->schemaNameSpace);
        freeIPDRHeader(header);
        freeIPDRCommonParameters(ctx);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next record (free with freeRecord), its result and code in `result`/`code`.
    FNFData* next() {
        FNFData* r = newFNFData();
        code = 0;
        result = readIPDRXMLRecordHelper(ctx, &r, &code);
        return r;
    }
};

const AttributeDescriptor* definition(const FNFData* r, const std::string& name) {
    for (const ListAttributeDescriptor* n = r->definitionList_; n != nullptr; n = n->next) {
        if (n->pAttributeDescriptor->attributeName == name) return n->pAttributeDescriptor;
    }
    return nullptr;
}

// Many attributes, one of them repeated into an array, and a structure with many members
// repeated out of order: the same shapes as in a short record.
TEST(XmlReaderBounds, LongRecordsConvertLikeShortOnes) {
    constexpr int kAttributes = 300;
    std::string body;
    std::string expected;
    for (int i = 0; i < kAttributes; ++i) {
        const std::string name = "a" + std::to_string(i);
        body += leaf(name, std::to_string(i)) + "\n";
        expected += "40='" + std::to_string(i) + "'\n";
        if (i == 150) {
            body += leaf(name, "x") + "\n" + leaf(name, "y") + "\n";
            expected.replace(expected.rfind("40='150'"), 8, "ARRAY [3: 40='150' 40='x' 40='y']");
        }
    }
    std::string members;
    std::vector<std::string> memberNames;
    for (int i = 0; i < 60; ++i) {
        members += leaf("m" + std::to_string(i), "1");
        memberNames.push_back("m" + std::to_string(i));
    }
    members += leaf("m3", "2") + leaf("m40", "3");  // repeated out of order
    body += "<s>" + members + "</s>\n";
    XmlFile file;
    file.write(kBoundsHead + boundsRecord(body) + kBoundsEnd);
    Reader reader(file);
    ASSERT_EQ(reader.result, 0) << reader.code;
    FNFData* r = reader.next();
    ASSERT_EQ(reader.result, 0) << reader.code;
    EXPECT_EQ(countListAttributeDescriptor(r->attributeList_), kAttributes + 1);
    const std::string values = describeValues(r->dataList_);
    EXPECT_EQ(values.substr(0, expected.size()), expected);
    const AttributeDescriptor* sType = definition(r, "sElement");
    ASSERT_NE(sType, nullptr);
    EXPECT_EQ(strings(sType->memberNameList), memberNames);
    freeRecord(r);
}

// Inner structures whose members are named like inner structures: every name leads back to
// a structure, at every level. The record is refused with a parsing error instead of growing
// its definitions without bound; a sound record after it still reads.
TEST(XmlReaderBounds, SelfReferencingStructuresAreRefused) {
    constexpr int kNames = 12;
    std::string inner;
    for (int i = 0; i < kNames; ++i) {
        std::string leaves;
        for (int j = 0; j < kNames; ++j) leaves += leaf("n" + std::to_string(j), "1");
        inner += "<n" + std::to_string(i) + ">" + leaves + "</n" + std::to_string(i) + ">";
    }
    XmlFile file;
    file.write(kBoundsHead + boundsRecord("<s>" + inner + "</s>\n") + kBoundsEnd);
    Reader reader(file);
    ASSERT_EQ(reader.result, 0) << reader.code;
    FNFData* r = reader.next();
    EXPECT_EQ(reader.result, 2);
    EXPECT_EQ(reader.code, 43);
    freeRecord(r);

    XmlFile sound;
    sound.write(kBoundsHead +
                boundsRecord("<s><p><x>1</x><y>2</y></p><q><x>3</x></q><x>4</x></s>\n") +
                kBoundsEnd);
    Reader soundReader(sound);
    ASSERT_EQ(soundReader.result, 0) << soundReader.code;
    r = soundReader.next();
    ASSERT_EQ(soundReader.result, 0) << soundReader.code;
    ASSERT_NE(definition(r, "pElement"), nullptr);
    EXPECT_EQ(strings(definition(r, "sElement")->memberNameList),
              (std::vector<std::string>{"p", "q", "x"}));
    freeRecord(r);
}

}  // namespace
}  // namespace ipdr::testing
