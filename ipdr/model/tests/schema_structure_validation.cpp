// Validation of structure members: mandatory members of the structure types a record defines,
// and member arrays within their maximum occurrence, against the VoIP 3.5 sample schema
// (RtpStatsType: codecName mandatory, packetsLost optional, jitterSamples at most 8).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ipdr/model.h"
#include "schema_test_support.h"

namespace {

// Checks how validation treats the structure types that a record lists in its definitions. The
// fixture loads the sample schema into a context, and record() supplies plain attributes that
// satisfy it, so whatever a case reports comes from its definitions. One test runs a table of
// definition lists through validateAgainstSchema and reads the warnings collected in the context.
// The other calls the individual steps directly and checks their return values and codes.
constexpr const char* kVoip = "http://www.ipdr.org/namespaces/VoIP";

class StructureValidation : public ::testing::Test {
  protected:
    schema_test::StdoutCapture out;
    void SetUp() override {
        schema_test::freshProcessState();
        context = newIPDRCommonParameters();
        SchemaLookup* lookup = newSchemaLookup();
        int code = 0;
        out.start();
        int rc = generateSchemaLookup(schema_test::fixture("VoIP3.5-A.0.xsd").c_str(), lookup,
                                      &context->pSchema->nameSpaceInfo, context, &code);
        // The capture ends before the assertion, so a failure message is not swallowed along with
        // the reader's trace lines.
        out.take();
        ASSERT_EQ(rc, 0) << code;
        appendListSchemaLookup(context->pSchema, lookup);
        // The context's list must not depend on this object: it is freed here, and the next line
        // already reads the list.
        freeSchemaLookup(lookup);
        schemaBefore = schema_test::dump(context->pSchema->lookupList->pSchemaLookup);
    }
    void TearDown() override { freeIPDRCommonParameters(context); }

    // A record with the mandatory attributes of VoIP-Type and the given definitions (name and
    // noOfElements).
    FNFData* record(const std::vector<std::pair<std::string, int>>& definitions) {
        FNFData* data = newFNFData();
        data->typeName_ = "VoIP-Type";
        // Order counts as well as presence, since attributes out of schema order make validation
        // fail with 132. startTime must stay third, because the table test reads the derived type
        // of the third node.
        const std::pair<const char*, const char*> mandatory[] = {
            {"subscriberId", "UTF8_ARRAY"},
            {"hostName", "UTF8_ARRAY"},
            {"startTime", "HYPER"},
            {"callId", "UTF8_ARRAY"},
            {"lineNumber", "UNSIGNED_BYTE"},
            {"callDirection", "UTF8_ARRAY"},
            {"callingNumber", "UTF8_ARRAY"},
            {"calledNumber", "UTF8_ARRAY"},
            {"callDuration", "UNSIGNED_INTEGER"},
            {"localIpAddr", "INTEGER"},
            {"octetsSent", "UNSIGNED_HYPER"},
            {"octetsReceived", "UNSIGNED_HYPER"},
            {"sipResponseCode", "UNSIGNED_SHORT"}};
        for (const auto& [name, type] : mandatory) {
            appendListAttributeDescriptor(&data->attributeList_,
                                          (std::string("VOIP:") + name).c_str(), type, "Mandatory",
                                          "", "", nullptr, nullptr, nullptr, 0);
        }
        // Each definition, the structure type included, gets the same type and class, so only
        // names and element counts differ between cases.
        for (const auto& [name, elements] : definitions) {
            appendListAttributeDescriptor(&data->definitionList_, name.c_str(), "UTF8_ARRAY",
                                          "Optional", "", "", nullptr, nullptr, nullptr, elements);
        }
        return data;
    }

    IPDRCommonParameters* context = nullptr;
    std::string schemaBefore;
};

TEST_F(StructureValidation, MembersOfTheStructuresARecordDefines) {
    using Definitions = std::vector<std::pair<std::string, int>>;
    struct Case {
        const char* what;
        Definitions definitions;
        std::vector<std::pair<int, std::string>> warnings;  // code and label, in order
    };
    const Definitions all = {
        {"RtpStatsType", 0}, {"codecName", 0}, {"packetsLost", 0}, {"jitterSamples", 8}};
    const char* kMandatory = "checkForMandatoryAttrInFNFDataForStructures";
    const char* kSizes = "validateArraySizeForAttributesFromSchemaForStructures";
    // A missing codecName is reported twice, by the mandatory step and by the size step; a missing
    // packetsLost, being optional, is reported by the size step alone. For sizes, a count of 0
    // passes and 8 is still within the maximum of 8, while 9, -1 and a count of 2 for the
    // single-valued codecName each give 82. The last case has codecName with 5 elements but no
    // RtpStatsType, so nothing is reported.
    const Case cases[] = {
        {"no structure in the record", {}, {}},
        {"every member within its maximum", all, {}},
        {"prefixed names",
         {{"VOIP:RtpStatsType", 0},
          {"VOIP:codecName", 0},
          {"VOIP:packetsLost", 0},
          {"VOIP:jitterSamples", 3}},
         {}},
        {"a mandatory member missing",
         {{"RtpStatsType", 0}, {"packetsLost", 0}, {"jitterSamples", 0}},
         {{51, kMandatory}, {51, kSizes}}},
        {"an optional member missing",
         {{"RtpStatsType", 0}, {"codecName", 0}, {"jitterSamples", 0}},
         {{51, kSizes}}},
        {"an array larger than its maximum",
         {{"RtpStatsType", 0}, {"codecName", 0}, {"packetsLost", 0}, {"jitterSamples", 9}},
         {{82, kSizes}}},
        {"an unbounded array in a bounded member",
         {{"RtpStatsType", 0}, {"codecName", 0}, {"packetsLost", 0}, {"jitterSamples", -1}},
         {{82, kSizes}}},
        {"an array in a single-valued member",
         {{"RtpStatsType", 0}, {"codecName", 2}, {"packetsLost", 0}, {"jitterSamples", 0}},
         {{82, kSizes}}},
        {"members without their structure type are not checked", {{"codecName", 5}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one context and warnings pile up in its list, so it is emptied before
        // each validation.
        freeListIPDRError(&context->IPDRErrorList);
        FNFData* data = record(c.definitions);
        const std::string definitionsBefore = schema_test::dump(data->definitionList_);
        int code = 0;
        // Warnings only: validation goes on and fills the derived types.
        EXPECT_EQ(validateAgainstSchema(context, data, &code), 0) << code;
        std::vector<std::pair<int, std::string>> warnings;
        for (IPDRErrorNode* n = context->IPDRErrorList; n; n = n->next) {
            warnings.emplace_back(n->errorCode, n->functionName);
        }
        EXPECT_EQ(warnings, c.warnings);
        // The third node is startTime, built with an empty derived type, so this value must have
        // been filled in from the schema.
        EXPECT_EQ(data->attributeList_->next->next->pAttributeDescriptor->derivedType,
                  "dateTimeMsec");
        EXPECT_EQ(schema_test::dump(data->definitionList_), definitionsBefore);
        // The lookup is shared too: a case that altered it would skew the results of the cases
        // after it.
        EXPECT_EQ(schema_test::dump(context->pSchema->lookupList->pSchemaLookup), schemaBefore);
        freeFNFData(data);
    }
}

// The first step collects the keys of mandatory members for the structures defined, and the second
// compares them with the definitions. Called directly, the second shows a missing member as return
// value 1 with code 51, where the full validation returns 0 and records a warning.
TEST_F(StructureValidation, StepsOnTheirOwn) {
    FNFData* data = record({{"RtpStatsType", 0}, {"packetsLost", 0}, {"jitterSamples", 0}});
    ListString* mandatory = nullptr;
    int code = 0;
    ASSERT_EQ(getMandatoryAttributesFromSchemaForStructures(context, &mandatory, "VoIP-Type",
                                                            data->definitionList_, &code),
              0);
    ASSERT_NE(mandatory, nullptr);
    // The key joins service type, namespace URI and member name with '$'; the member name carries
    // no prefix here.
    EXPECT_EQ(mandatory->text, std::string("VoIP-Type$") + kVoip + "$codecName");
    EXPECT_EQ(mandatory->next, nullptr);
    EXPECT_EQ(checkForMandatoryAttrInFNFDataForStructures(mandatory, data->definitionList_, &code),
              1);
    EXPECT_EQ(code, 51);
    EXPECT_EQ(checkForMandatoryAttrInFNFDataForStructures(nullptr, data->definitionList_, &code),
              2);
    EXPECT_EQ(code, 20);
    freeListString(&mandatory);
    EXPECT_EQ(getMandatoryAttributesFromSchemaForStructures(nullptr, &mandatory, "VoIP-Type",
                                                            nullptr, &code),
              2);
    // In the table, these same definitions draw a 51 from the size step under VoIP-Type; under
    // Other-Type it returns 0.
    EXPECT_EQ(validateArraySizeForAttributesFromSchemaForStructures(context, "Other-Type",
                                                                    data->definitionList_, &code),
              0);
    freeFNFData(data);
}

}  // namespace
