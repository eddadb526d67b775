// Both schema readers on the sample service definitions: the FNFType and the SchemaLookup of
// each fixture match their expected dumps (keys, types, classes, sizes, optional flags,
// documentation and annotations, namespaces).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ipdr/model.h"
#include "schema_test_support.h"

namespace {

// Runs sample schemas through generateSchemaDescriptor and generateSchemaLookup and compares a
// text dump of each result with a stored dump named after the fixture. SetUp resets the process
// state first, because the lookup reader sets a context's version only for the first file
// completed in a process. expected() gives an empty string when a stored dump can't be opened, so
// an absent dump appears as a mismatch, not as a read error. The last test leaves the dumps aside
// and walks the attribute list itself.
std::string expected(const std::string& name) {
    std::ifstream in(std::string(ONU_SOURCE_DIR) + "/ipdr/model/tests/schema_expected/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SchemaFixtureDump : public ::testing::TestWithParam<const char*> {
  protected:
    schema_test::StdoutCapture out;
    void SetUp() override { schema_test::freshProcessState(); }
};

TEST_P(SchemaFixtureDump, ServiceTypeMatchesExpectedDump) {
    std::string name = GetParam();
    FNFType* type = newFNFType();
    ListNameSpaceInfo* nameSpaces = nullptr;
    int code = 0;
    ASSERT_EQ(generateSchemaDescriptor(schema_test::fixture(name + ".xsd").c_str(), type,
                                       &nameSpaces, &code),
              0)
        << code;
    // The headings keep the three lists apart in one text. The comparison is exact, so the order
    // of the entries counts as well as their content.
    std::string got = "ATTR\n" + schema_test::dump(type->attributeList_) + "DEF\n" +
                      schema_test::dump(type->definitionList_) + "NS\n" +
                      schema_test::dump(nameSpaces);
    EXPECT_EQ(got, expected(name + ".descriptor.txt"));
    // rfind with position 0 can match only at the start, which makes it a prefix test:
    // DOCSIS-SAMIS3.5-A.0 expects SAMIS-Type, both VoIP names expect VoIP-Type.
    EXPECT_EQ(type->serviceType_, name.rfind("DOCSIS", 0) == 0 ? "SAMIS-Type" : "VoIP-Type");
    freeListNameSpaceInfo(&nameSpaces);
    freeFNFType(type);
}

TEST_P(SchemaFixtureDump, LookupMatchesExpectedDumpAndSetsContextVersion) {
    std::string name = GetParam();
    SchemaLookup* lookup = newSchemaLookup();
    ListNameSpaceInfo* nameSpaces = nullptr;
    IPDRCommonParameters* context = newIPDRCommonParameters();
    int code = 0;
    // The reader prints its version trace to standard output. The capture is taken before the
    // ASSERT, which would leave the test early on failure.
    out.start();
    int rc = generateSchemaLookup(schema_test::fixture(name + ".xsd").c_str(), lookup, &nameSpaces,
                                  context, &code);
    std::string trace = out.take();
    ASSERT_EQ(rc, 0) << code;
    std::string got = schema_test::dump(lookup) + "NS\n" + schema_test::dump(nameSpaces);
    EXPECT_EQ(got, expected(name + ".lookup.txt"));
    bool v31 = name.find("3.1") != std::string::npos;
    EXPECT_EQ(context->version, v31 ? "3.1" : "3.5");
    EXPECT_NE(trace.find(v31 ? "The setSchemaVersion global version is:3.1\n"
                             : "The setSchemaVersion global version is:3.5\n"),
              std::string::npos)
        << trace;
    freeListNameSpaceInfo(&nameSpaces);
    freeSchemaLookup(lookup);
    freeIPDRCommonParameters(context);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SchemaFixtureDump,
                         ::testing::Values("VoIP3.5-A.0", "VoIP3.1-A.0", "DOCSIS-SAMIS3.5-A.0"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // VoIP3.5-A.0 becomes VoIP3_5_A_0.
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// The 3.5 service type covers all thirteen IPDR types, an array and a structure.
TEST(SchemaFixtureCoverage, VoIP35CarriesEveryIpdrTypeAnArrayAndAStructure) {
    schema_test::freshProcessState();
    FNFType* type = newFNFType();
    int code = 0;
    ASSERT_EQ(generateSchemaDescriptor(schema_test::fixture("VoIP3.5-A.0.xsd").c_str(), type,
                                       nullptr, &code),
              0);
    // Each type is stored with a blank on both sides and searched for in the same way, so BYTE is
    // not found inside BYTE_ARRAY or UNSIGNED_BYTE.
    std::string types = " ";
    bool array = false;
    bool structure = false;
    for (ListAttributeDescriptor* n = type->attributeList_; n; n = n->next) {
        types += n->pAttributeDescriptor->attributeType + " ";
        // A plain element has 0 here; an unbounded one has -1, so the test is for nonzero, not for
        // a positive count.
        array |= n->pAttributeDescriptor->noOfElements != 0;
        structure |= n->pAttributeDescriptor->schemaType == "VOIP:RtpStatsType";
    }
    for (const char* t :
         {"INTEGER", "UNSIGNED_INTEGER", "HYPER", "UNSIGNED_HYPER", "FLOAT", "DOUBLE", "BYTE_ARRAY",
          "UTF8_ARRAY", "BOOLEAN", "BYTE", "UNSIGNED_BYTE", "SHORT", "UNSIGNED_SHORT"})
        EXPECT_NE(types.find(" " + std::string(t) + " "), std::string::npos) << t;
    EXPECT_TRUE(array);
    EXPECT_TRUE(structure);
    freeFNFType(type);
}

}  // namespace
