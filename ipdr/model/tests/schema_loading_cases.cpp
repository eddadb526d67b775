// setSchemaData: namespace checks before any schema is read, lookups loaded in order and
// appended across calls, the namespaces gathered, the context version, and its failure codes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ipdr/model.h"
#include "ipdr/schema_loading.h"
#include "onu/testing/temp_root.h"
#include "schema_test_support.h"

namespace {

// Calls setSchemaData through load(), which passes the fixture's context, namespace list and URI
// list with this constant as the default namespace. Tests fill the two lists first, then check the
// return value, the detail in code and what has been stored in context->pSchema. One test loads
// twice into the same context to show what accumulates and what is replaced. The failure cases
// expect a return of 2, with code telling the causes apart.
constexpr const char* kDefault = "http://www.ipdr.org/namespaces/ipdr";

class SchemaLoading : public ::testing::Test {
  protected:
    schema_test::StdoutCapture out;
    void SetUp() override {
        schema_test::freshProcessState();
        out.start();
    }
    // The fixture owns both lists and the context. A test that frees a list early has to set its
    // pointer to null, since it is freed again here.
    void TearDown() override {
        out.take();
        freeListNameSpaceInfo(&nameSpaces);
        freeListServiceDefinitionURI(&uris);
        freeIPDRCommonParameters(context);
    }
    void addUri(const std::string& uri) { appendListServiceDefinitionURI(&uris, uri.c_str()); }
    int load() { return setSchemaData(context, nameSpaces, uris, kDefault, &code); }

    onu::testing::TempDir dir;
    IPDRCommonParameters* context = newIPDRCommonParameters();
    ListNameSpaceInfo* nameSpaces = nullptr;
    ListServiceDefinitionURI* uris = nullptr;
    int code = 0;
};

TEST_F(SchemaLoading, TwoServiceDefinitionsLoadInOrder) {
    // The empty id stands for the default namespace. This URI differs from kDefault only in letter
    // case and is accepted, while a really different one gives 86.
    appendListNameSpaceInfo(&nameSpaces, "", "HTTP://WWW.IPDR.ORG/namespaces/ipdr");
    appendListNameSpaceInfo(&nameSpaces, "VOIP", "http://www.ipdr.org/namespaces/VoIP");
    addUri(schema_test::fixture("VoIP3.5-A.0.xsd"));
    addUri(schema_test::fixture("DOCSIS-SAMIS3.5-A.0.xsd"));
    ASSERT_EQ(load(), 0) << code;
    Schema* schema = context->pSchema;
    EXPECT_EQ(schema->loaded, 1);
    ASSERT_EQ(countListSchemaLookup(schema->lookupList), 2);
    EXPECT_EQ(schema->lookupList->pSchemaLookup->serviceType_, "VoIP-Type");
    EXPECT_EQ(schema->lookupList->next->pSchemaLookup->serviceType_, "SAMIS-Type");
    // Both entries come from reading the VoIP schema, not from the caller's list: the second call
    // below passes that same list and gathers nothing. Repeated entries are kept.
    EXPECT_EQ(
        schema_test::dump(schema->nameSpaceInfo),
        "VOIP=http://www.ipdr.org/namespaces/VoIP\nVOIP=http://www.ipdr.org/namespaces/VoIP\n");
    EXPECT_EQ(context->version, "3.5");
    EXPECT_EQ(context->DocState, 0);

    // A second call appends behind the first and replaces the gathered namespaces.
    freeListServiceDefinitionURI(&uris);
    uris = nullptr;
    addUri(schema_test::fixture("DOCSIS-SAMIS3.5-A.0.xsd"));
    ASSERT_EQ(load(), 0) << code;
    // Two lookups from the first call and one from the second. SAMIS-Type is now in the list
    // twice, as a definition loaded again is not merged.
    EXPECT_EQ(countListSchemaLookup(schema->lookupList), 3);
    EXPECT_EQ(schema->nameSpaceInfo, nullptr);
}

struct LoadingFailure {
    const char* label;
    const char* id;
    const char* uri;
    const char* schema;  // written to the temp folder unless "missing"
    int code;
    const char* recordedLabel;  // "" when nothing is recorded
};

// GoogleTest prints a failing parameter through this operator, so the report shows the label.
std::ostream& operator<<(std::ostream& out, const LoadingFailure& f) {
    return out << f.label;
}

class SchemaLoadingFailure : public SchemaLoading,
                             public ::testing::WithParamInterface<LoadingFailure> {};

TEST_P(SchemaLoadingFailure, GivesItsCode) {
    const LoadingFailure& f = GetParam();
    // A null id adds no namespace entry, whereas an empty id adds one for the default namespace.
    if (f.id) appendListNameSpaceInfo(&nameSpaces, f.id, f.uri);
    std::string path = (dir / "s.xsd").string();
    // The path is passed on even when no file is written. The cases for 86 and 91 have no file
    // either, so getting those codes and not 105 shows that the namespace check ran first.
    if (std::string(f.schema) != "missing") schema_test::writeText(path, f.schema);
    addUri(path);
    EXPECT_EQ(load(), 2);
    EXPECT_EQ(code, f.code);
    EXPECT_EQ(context->pSchema->loaded, 0);
    EXPECT_EQ(context->pSchema->lookupList, nullptr);
    EXPECT_EQ(context->pExceptionStructure->functionName, f.recordedLabel);
    // A namespace failure comes before any schema file is read.
    if (f.code == 86 || f.code == 91) {
        EXPECT_EQ(context->version, "");
    }
}

// 203 is 200 plus expat's code 3, no element found: the root element of the malformed text is
// still open when the input ends.
INSTANTIATE_TEST_SUITE_P(
    Codes, SchemaLoadingFailure,
    ::testing::Values(
        LoadingFailure{"defaultWithoutIdDiffers", "", "http://example.com/other", "missing", 86,
                       ""},
        LoadingFailure{"idWithDefaultUri", "X", kDefault, "missing", 91, ""},
        LoadingFailure{"missingSchema", nullptr, nullptr, "missing", 105,
                       "generateSchemaDescriptor"},
        LoadingFailure{"malformedSchema", nullptr, nullptr, "<schema>", 203,
                       "generateSchemaDescriptor"},
        LoadingFailure{"noServiceType", nullptr, nullptr,
                       "<schema targetNamespace=\"urn:x\"><element name=\"a\"/></schema>", 87, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SchemaLoading, MissingArgumentsGive20BeforeAnyCheck) {
    appendListNameSpaceInfo(&nameSpaces, "X", kDefault);  // would be 91
    EXPECT_EQ(load(), 2);                                 // no service-definition URI list
    EXPECT_EQ(code, 20);
    // This file does not exist, yet both calls below give 20: a null context or a null default
    // namespace is reported before the URI is used.
    addUri("whatever.xsd");
    EXPECT_EQ(setSchemaData(nullptr, nameSpaces, uris, kDefault, &code), 2);
    EXPECT_EQ(code, 20);
    EXPECT_EQ(setSchemaData(context, nameSpaces, uris, nullptr, &code), 2);
    EXPECT_EQ(code, 20);
}

}  // namespace
