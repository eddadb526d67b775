// Validation of records against a loaded schema lookup: the cases as one table (order,
// mandatory attributes, types, prefixes, unknown names) with their results, codes, recorded
// warnings and the derived types filled in; and the element search by key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipdr/model.h"
#include "onu/testing/temp_root.h"
#include "schema_test_support.h"

namespace {

// Runs small hand-written records through validateAgainstSchema and checks what it leaves behind:
// return value, code, warnings and exception in the context, and derived types in the record. The
// fixture writes the schema below to a file and loads it into a new context for each test, before
// any record is validated. A table drives most of the validation cases. The other tests cover null
// arguments, contexts with two lookups or none, and the key searches called directly.
constexpr const char* kTarget = "urn:example:x";

// X-Type: X:a string (mandatory), X:b int (optional), X:c dateTimeMsec (mandatory),
// X:d float (optional).
const char* kSchema =
    "<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:example:x\" "
    "xmlns:X=\"urn:example:x\" version=\"3.5-A.0\">"
    "<import namespace=\"http://www.ipdr.org/namespaces/ipdr\" schemaLocation=\"IPDRTypes.xsd\"/>"
    "<complexType name=\"X-Type\"><complexContent><extension base=\"ipdr:IPDRType\"><sequence>"
    "<element ref=\"X:a\"/><element ref=\"X:b\" minOccurs=\"0\"/><element ref=\"X:c\"/>"
    "<element ref=\"X:d\" minOccurs=\"0\"/></sequence></extension></complexContent></complexType>"
    "<element name=\"a\" type=\"string\"><annotation><documentation>The a.</documentation>"
    "</annotation></element><element name=\"b\" type=\"int\"/>"
    "<element name=\"c\" type=\"ipdr:dateTimeMsec\"/><element name=\"d\" type=\"float\"/>"
    "</schema>";

struct Attr {
    const char* name;
    const char* type;
};

// One row of the table. A result of 0 can still come with warnings, so both are stated. The
// derived list needs an entry for each attribute, because the test indexes both with the same i.
struct ValidationCase {
    const char* label;
    const char* typeName;
    std::vector<Attr> attributes;
    int result;
    int code;                          // meaningful when result is not 0
    std::vector<int> warnings;         // codes in the context's warning list afterwards
    int exceptionCode;                 // 0: none recorded
    std::vector<const char*> derived;  // derived types afterwards, in order
};

class SchemaValidation : public ::testing::Test {
  protected:
    schema_test::StdoutCapture out;
    void SetUp() override {
        // The schema version is kept for the whole process, so it is reset before the schema is
        // loaded.
        schema_test::freshProcessState();
        std::string path = (dir / "x.xsd").string();
        schema_test::writeText(path, kSchema);
        context = newIPDRCommonParameters();
        SchemaLookup* lookup = newSchemaLookup();
        int code = 0;
        out.start();
        int rc = generateSchemaLookup(path.c_str(), lookup, &context->pSchema->nameSpaceInfo,
                                      context, &code);
        out.take();
        ASSERT_EQ(rc, 0) << code;
        appendListSchemaLookup(context->pSchema, lookup);
        // Validation later reads the context's list, so the list must stay usable after this
        // object is freed.
        freeSchemaLookup(lookup);
    }
    void TearDown() override { freeIPDRCommonParameters(context); }

    // The derived type starts as "orig", a marker that survives wherever validation did not fill
    // it in. Every attribute gets the class Mandatory, even X:b and X:d, which the schema makes
    // optional. The caller frees the record.
    FNFData* record(const char* typeName, const std::vector<Attr>& attributes) {
        FNFData* data = newFNFData();
        data->typeName_ = typeName;
        for (const Attr& a : attributes)
            appendListAttributeDescriptor(&data->attributeList_, a.name, a.type, "Mandatory",
                                          "orig", "", nullptr, nullptr, nullptr, 0);
        return data;
    }

    onu::testing::TempDir dir;
    IPDRCommonParameters* context = nullptr;
};

// The "orig" entries left over show how far filling got before an error. Positions must rise
// strictly: X:a, X:c, X:b are 1, 3, 2, so X:b fails with 132 after the first two were filled, and
// a repeated X:a fails because 1 does not exceed 1. An unresolved prefix gives 118 and also a 51,
// as X:a then counts as missing. Two missing mandatory attributes still give a single 51. An
// unknown service type is recorded as an exception, not as a warning.
const std::vector<ValidationCase> kCases = {
    {"inOrder",
     "X-Type",
     {{"X:a", "UTF8_ARRAY"}, {"X:b", "INTEGER"}, {"X:c", "HYPER"}, {"X:d", "FLOAT"}},
     0,
     0,
     {},
     0,
     {"UTF8_ARRAY", "INTEGER", "dateTimeMsec", "FLOAT"}},
    {"prefixedTypeName",
     "X:X-Type",
     {{"X:a", "UTF8_ARRAY"}, {"X:c", "HYPER"}},
     0,
     0,
     {},
     0,
     {"UTF8_ARRAY", "dateTimeMsec"}},
    {"outOfOrder",
     "X-Type",
     {{"X:a", "UTF8_ARRAY"}, {"X:c", "HYPER"}, {"X:b", "INTEGER"}},
     2,
     132,
     {},
     0,
     {"UTF8_ARRAY", "dateTimeMsec", "orig"}},
    {"sameAttributeTwice",
     "X-Type",
     {{"X:a", "UTF8_ARRAY"}, {"X:a", "UTF8_ARRAY"}, {"X:c", "HYPER"}},
     2,
     132,
     {},
     0,
     {"UTF8_ARRAY", "orig", "orig"}},
    {"missingMandatory",
     "X-Type",
     {{"X:a", "UTF8_ARRAY"}, {"X:b", "INTEGER"}},
     0,
     0,
     {51},
     0,
     {"UTF8_ARRAY", "INTEGER"}},
    {"twoMandatoryMissing", "X-Type", {{"X:b", "INTEGER"}}, 0, 0, {51}, 0, {"INTEGER"}},
    {"typeMismatchInCase",
     "X-Type",
     {{"X:a", "Utf8_Array"}, {"X:c", "HYPER"}},
     1,
     90,
     {},
     0,
     {"orig", "orig"}},
    {"unknownPrefix",
     "X-Type",
     {{"Y:a", "UTF8_ARRAY"}, {"X:c", "HYPER"}},
     1,
     118,
     {51},
     0,
     {"orig", "orig"}},
    {"noPrefixWithoutIpdrNamespace",
     "X-Type",
     {{"a", "UTF8_ARRAY"}, {"X:c", "HYPER"}},
     1,
     118,
     {51},
     0,
     {"orig", "orig"}},
    {"unknownAttribute",
     "X-Type",
     {{"X:a", "UTF8_ARRAY"}, {"X:c", "HYPER"}, {"X:zz", "HYPER"}},
     1,
     53,
     {},
     0,
     {"UTF8_ARRAY", "dateTimeMsec", "orig"}},
    {"unknownServiceType", "Y-Type", {{"X:a", "UTF8_ARRAY"}}, 2, 20, {}, 20, {"orig"}},
};

TEST_F(SchemaValidation, CasesTable) {
    for (const ValidationCase& c : kCases) {
        SCOPED_TRACE(c.label);
        // Each case on a fresh record; the context's stores are emptied between cases.
        freeListIPDRError(&context->IPDRErrorList);
        // The exception code is compared even where none is expected, so a code left by an earlier
        // case must be cleared.
        context->pExceptionStructure->errorCode = 0;
        FNFData* data = record(c.typeName, c.attributes);
        int code = 0;
        EXPECT_EQ(validateAgainstSchema(context, data, &code), c.result);
        if (c.result != 0) {
            EXPECT_EQ(code, c.code);
        }

        std::vector<int> warnings;
        for (IPDRErrorNode* n = context->IPDRErrorList; n; n = n->next) {
            warnings.push_back(n->errorCode);
            // In these cases warnings come from the mandatory check alone; errors of order, type
            // and name reach the caller through the result and code.
            EXPECT_EQ(n->functionName, "checkForMandatoryAttrInFNFData");
        }
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(context->pExceptionStructure->errorCode, c.exceptionCode);
        // Only the exception's code is reset between cases, not its function name, so the name is
        // compared only when an exception is expected.
        if (c.exceptionCode != 0) {
            EXPECT_EQ(context->pExceptionStructure->functionName, "checkForMandatoryAttrInFNFData");
        }

        // The record keeps all its descriptors in order; derived types as expected.
        std::vector<std::string> names;
        std::vector<std::string> derived;
        for (ListAttributeDescriptor* n = data->attributeList_; n; n = n->next) {
            names.push_back(n->pAttributeDescriptor->attributeName);
            derived.push_back(n->pAttributeDescriptor->derivedType);
        }
        // This has to be fatal, because the loop below uses the record's size to index the lists
        // of the case.
        ASSERT_EQ(names.size(), c.attributes.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(names[i], c.attributes[i].name);
            EXPECT_EQ(derived[i], c.derived[i]) << i;
        }
        freeFNFData(data);
    }
}

// One record that is valid for X-Type serves all the calls, so each result depends on the context
// or on the null argument.
TEST_F(SchemaValidation, NoLookupNullArgumentsAndFirstLookupOnly) {
    FNFData* data = record("X-Type", {{"X:a", "UTF8_ARRAY"}, {"X:c", "HYPER"}});
    int code = 0;
    EXPECT_EQ(validateAgainstSchema(nullptr, data, &code), 2);
    EXPECT_EQ(code, 20);
    EXPECT_EQ(validateAgainstSchema(context, nullptr, &code), 2);
    EXPECT_EQ(code, 20);

    // A second lookup of the same service type (here: without c) is never consulted.
    SchemaLookup* second = newSchemaLookup();
    // Only the service type is set, so a validation that used this lookup could not find X:a or
    // X:c.
    second->serviceType_ = "X-Type";
    appendListSchemaLookup(context->pSchema, second);
    freeSchemaLookup(second);
    EXPECT_EQ(validateAgainstSchema(context, data, &code), 0);
    EXPECT_EQ(context->IPDRErrorList, nullptr);

    IPDRCommonParameters* empty = newIPDRCommonParameters();
    // A context without any lookup is an error with its own code, not a case of having nothing to
    // check.
    EXPECT_EQ(validateAgainstSchema(empty, data, &code), 1);
    EXPECT_EQ(code, 93);
    freeIPDRCommonParameters(empty);
    freeFNFData(data);
}

// A search that finds nothing still returns 0 and leaves its output as it was, so a caller can
// notice a miss only by presetting the output. The presets here are a new element, the position 7
// and the text "kept".
TEST_F(SchemaValidation, ElementSearchByKey) {
    // A key is service type, namespace URI and element name joined by '$'; the element name keeps
    // its prefix.
    std::string key = std::string("X-Type$") + kTarget + "$X:a";
    SchemaElement* element = newSchemaElement();
    int code = 0;
    ASSERT_EQ(getSchemElementFromAttributeName(context, element, key.c_str(), &code), 0);
    EXPECT_EQ(element->attributeName_, key);
    EXPECT_EQ(element->optional_, 0);
    // Freeing the filled element must leave the lookup intact, as the documentation of the same
    // key is read from the context further down.
    freeSchemaElement(element);

    element = newSchemaElement();
    ASSERT_EQ(
        getSchemElementFromAttributeName(context, element, "X-Type$urn:example:x$X:zz", &code), 0);
    EXPECT_EQ(element->attributeName_, "");
    freeSchemaElement(element);

    int position = 0;
    EXPECT_EQ(getAttributePositionFromSchema(
                  context, (std::string("X-Type$") + kTarget + "$X:c").c_str(), &position, &code),
              0);
    // Positions count from 1, so X:a, X:b, X:c puts X:c at 3.
    EXPECT_EQ(position, 3);
    position = 7;
    EXPECT_EQ(getAttributePositionFromSchema(context, "Nope$u$X:c", &position, &code), 0);
    EXPECT_EQ(position, 7);

    std::string text = "kept";
    EXPECT_EQ(getSchemaDocumentation(context, key.c_str(), &text, &code), 0);
    EXPECT_EQ(text, "The a.");
    EXPECT_EQ(getSchemaDerivedType(context, (std::string("X-Type$") + kTarget + "$X:c").c_str(),
                                   &text, &code),
              0);
    EXPECT_EQ(text, "dateTimeMsec");
    text = "kept";
    EXPECT_EQ(getSchemaAttributeType(context, "X-Type$u$none", &text, &code), 0);
    EXPECT_EQ(text, "kept");

    // Unlike the searches above, splitting a key clears the output when the part is missing.
    // S$$u$n gives n, as if the doubled separator were one; S$u has no third part, so the n from
    // the call before is replaced by an empty string.
    std::string piece;
    EXPECT_EQ(getServiceTypeFromAttributeName(&piece, "S$u$n", &code), 0);
    EXPECT_EQ(piece, "S");
    EXPECT_EQ(getElementNameFromAttributeName(&piece, "S$$u$n", &code), 0);
    EXPECT_EQ(piece, "n");
    EXPECT_EQ(getElementNameFromAttributeName(&piece, "S$u", &code), 0);
    EXPECT_EQ(piece, "");
    EXPECT_EQ(getElementNameFromAttributeName(nullptr, "S$u", &code), 2);
    EXPECT_EQ(code, 20);
}

}  // namespace
