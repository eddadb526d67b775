// Records built from a fixture's service type, the way the document writer builds them,
// validate against the lookup of the same schema without a warning.
#include <gtest/gtest.h>

#include <string>

#include "ipdr/model.h"
#include "schema_test_support.h"

namespace {

// The record name of an attribute key: the prefix of its namespace and the bare name.
std::string recordName(const std::string& key, const ListNameSpaceInfo* nameSpaces) {
    std::string::size_type first = key.find('$');
    std::string::size_type second = key.find('$', first + 1);
    std::string uri = key.substr(first + 1, second - first - 1);
    std::string bare = key.substr(second + 1);
    std::string prefix;
    for (; nameSpaces; nameSpaces = nameSpaces->next)
        if (nameSpaces->URI == uri) prefix = nameSpaces->ID;
    if (!prefix.empty() && prefix != "ipdr" && bare.find(':') == std::string::npos)
        return prefix + ":" + bare;
    return bare;
}

class SchemaRecordValidation : public ::testing::TestWithParam<const char*> {
  protected:
    schema_test::StdoutCapture out;
    void SetUp() override { schema_test::freshProcessState(); }
};

TEST_P(SchemaRecordValidation, RecordFromServiceTypeValidatesWithoutWarning) {
    std::string path = schema_test::fixture(GetParam());
    FNFType* type = newFNFType();
    ListNameSpaceInfo* typeSpaces = nullptr;
    int code = 0;
    ASSERT_EQ(generateSchemaDescriptor(path.c_str(), type, &typeSpaces, &code), 0) << code;

    IPDRCommonParameters* context = newIPDRCommonParameters();
    SchemaLookup* lookup = newSchemaLookup();
    out.start();
    ASSERT_EQ(generateSchemaLookup(path.c_str(), lookup, &context->pSchema->nameSpaceInfo, context,
                                   &code),
              0)
        << code;
    out.take();
    appendListSchemaLookup(context->pSchema, lookup);
    freeSchemaLookup(lookup);

    // Every attribute, and then only the mandatory ones.
    for (bool all : {true, false}) {
        FNFData* data = newFNFData();
        data->typeName_ = type->serviceType_;
        for (ListAttributeDescriptor* n = type->attributeList_; n; n = n->next) {
            const AttributeDescriptor* d = n->pAttributeDescriptor;
            if (!all && d->attributeClass != "Mandatory") continue;
            appendListAttributeDescriptor(
                &data->attributeList_, recordName(d->attributeName, typeSpaces).c_str(),
                d->attributeType.c_str(), d->attributeClass.c_str(), "", d->schemaType.c_str(),
                d->memberNameList, d->memberClassList, d->memberSizeList, d->noOfElements);
        }
        EXPECT_EQ(validateAgainstSchema(context, data, &code), 0) << code;
        EXPECT_EQ(context->IPDRErrorList, nullptr);
        // Derived types come from the schema.
        ListAttributeDescriptor* built = data->attributeList_;
        for (ListAttributeDescriptor* n = type->attributeList_; n && built; n = n->next) {
            if (!all && n->pAttributeDescriptor->attributeClass != "Mandatory") continue;
            EXPECT_EQ(built->pAttributeDescriptor->derivedType,
                      n->pAttributeDescriptor->derivedType);
            built = built->next;
        }
        freeFNFData(data);
    }
    freeListNameSpaceInfo(&typeSpaces);
    freeFNFType(type);
    freeIPDRCommonParameters(context);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SchemaRecordValidation,
                         ::testing::Values("VoIP3.5-A.0.xsd", "VoIP3.1-A.0.xsd"),
                         [](const auto& info) {
                             std::string n = info.param;
                             return n.find("3.5") != std::string::npos ? "VoIP35" : "VoIP31";
                         });

// Without a prefix bound to its target namespace, a schema's bare attribute names are looked up
// under the namespace of the ID "ipdr", which its lookup does not give: warning 118.
TEST(SchemaRecordValidationBareNames, UnprefixedSchemaGivesServiceUriWarning) {
    schema_test::StdoutCapture out;
    schema_test::freshProcessState();
    std::string path = schema_test::fixture("DOCSIS-SAMIS3.5-A.0.xsd");
    IPDRCommonParameters* context = newIPDRCommonParameters();
    SchemaLookup* lookup = newSchemaLookup();
    int code = 0;
    out.start();
    ASSERT_EQ(generateSchemaLookup(path.c_str(), lookup, &context->pSchema->nameSpaceInfo, context,
                                   &code),
              0);
    out.take();
    appendListSchemaLookup(context->pSchema, lookup);
    freeSchemaLookup(lookup);
    FNFData* data = newFNFData();
    data->typeName_ = "SAMIS-Type";
    appendListAttributeDescriptor(&data->attributeList_, "cmtsHostName", "UTF8_ARRAY", "Mandatory",
                                  "", "string", nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(validateAgainstSchema(context, data, &code), 1);
    EXPECT_EQ(code, 118);
    // With the IPDR prefix bound to the schema's namespace the name is found; the mandatory
    // attributes that the record lacks leave a warning 51, one per validation.
    appendListNameSpaceInfo(&context->pSchema->nameSpaceInfo, "ipdr",
                            "http://www.ipdr.org/namespaces/DOCSIS-SAMIS");
    EXPECT_EQ(validateAgainstSchema(context, data, &code), 0);
    ASSERT_NE(context->IPDRErrorList, nullptr);
    EXPECT_EQ(countListIPDRError(context->IPDRErrorList), 2);
    EXPECT_EQ(context->IPDRErrorList->next->errorCode, 51);
    freeFNFData(data);
    freeIPDRCommonParameters(context);
}

}  // namespace
