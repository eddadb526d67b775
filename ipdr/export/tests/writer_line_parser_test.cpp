// Record line parser: fields, scalar types, arrays, structures, escapes and limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "writer_test_support.h"

namespace {

using ipdr::detail::buildRecordValues;
using ipdr::detail::RecordValues;
using writer_test::ServiceType;

// Parses one record line as if its field-name line had named `fields` fields. The parser takes
// that count from the global recordFieldCount, which is eight bits wide here, so `fields` must not
// pass 255. The result is 0 or the parser's error code, and the values and descriptors are left in
// `record`; each case passes a new one.
int build(ServiceType& type, const std::string& line, RecordValues& record, int fields) {
    recordFieldCount = static_cast<uint8_t>(fields);
    int code = 0;
    int rc = buildRecordValues(line, type.get(), type.nameSpaces(), record, &code);
    return rc == 0 ? 0 : code;
}

struct ScalarCase {
    const char* type;
    const char* field;
    int code;
    // Reads the member of IPDRValue that the type is stored in, which the type's name does not
    // always tell: BYTE and UNSIGNED_BYTE are held in IPDRLong_, and BOOLEAN as the text "1" or
    // "0".
    std::function<bool(const IPDRValue&)> holds;
    // The derived type can change how a value is read: 3232235786 is above the signed 32-bit
    // maximum of 2147483647, yet passes as INTEGER when this is ipV4Addr.
    const char* derived = "";
};

TEST(WriterLineParser, ScalarTablePerIpdrType) {
    // Some rows pin down less obvious rules. HYPER takes exponent and hexadecimal forms, so -1.9e3
    // is -1900 and 0x1F is 31. BYTE_ARRAY keeps its backslashes while UTF8_ARRAY drops the
    // escaping ones. Blanks around a number are ignored, and the type name may be in lower case.
    const ScalarCase cases[] = {
        {"INTEGER", "  -42 ", INTEGER, [](const IPDRValue& v) { return v.IPDRLong_ == -42; }},
        {"INTEGER", "3232235786", INTEGER,
         [](const IPDRValue& v) { return v.IPDRULong_ == 3232235786u; }, "ipV4Addr"},
        {"UNSIGNED_INTEGER", "4294967295", UNSIGNED_INTEGER,
         [](const IPDRValue& v) { return v.IPDRULong_ == 4294967295u; }},
        {"HYPER", "-1.9e3", HYPER, [](const IPDRValue& v) { return v.IPDRLongLong_ == -1900; }},
        {"HYPER", "0x1F", HYPER, [](const IPDRValue& v) { return v.IPDRLongLong_ == 31; }},
        {"UNSIGNED_HYPER", "18446744073709551615", UNSIGNED_HYPER,
         [](const IPDRValue& v) { return v.IPDRULongLong_ == 18446744073709551615u; }},
        {"FLOAT", "2.5", FLOAT, [](const IPDRValue& v) { return v.IPDRFloat_ == 2.5f; }},
        {"DOUBLE", "0.1", DOUBLE, [](const IPDRValue& v) { return v.IPDRDouble_ == 0.1; }},
        {"DOUBLE", "-inf", DOUBLE, [](const IPDRValue& v) { return v.IPDRDouble_ == -HUGE_VAL; }},
        {"BYTE_ARRAY", "a\\(b\\;c", BYTE_ARRAY,
         [](const IPDRValue& v) { return std::strcmp(v.IPDRByteArray_, "a\\(b\\;c") == 0; }},
        {"UTF8_ARRAY", "a\\(b\\)\\;\\[\\]\\\\z", UTF8_ARRAY,
         [](const IPDRValue& v) { return std::strcmp(v.IPDRUTF8Array_, "a(b);[]\\z") == 0; }},
        {"BOOLEAN", "true", BOOLEAN,
         [](const IPDRValue& v) { return std::strcmp(v.IPDRBoolean_, "1") == 0; }},
        {"BOOLEAN", "false", BOOLEAN,
         [](const IPDRValue& v) { return std::strcmp(v.IPDRBoolean_, "0") == 0; }},
        {"BYTE", "-6", BYTE, [](const IPDRValue& v) { return v.IPDRLong_ == -6; }},
        {"UNSIGNED_BYTE", "200", UNSIGNED_BYTE,
         [](const IPDRValue& v) { return v.IPDRLong_ == 200; }},
        {"SHORT", "-32768", SHORT, [](const IPDRValue& v) { return v.IPDRShort_ == -32768; }},
        {"UNSIGNED_SHORT", "65535", UNSIGNED_SHORT,
         [](const IPDRValue& v) { return v.IPDRUShort_ == 65535u; }},
        {"integer", "7", INTEGER, [](const IPDRValue& v) { return v.IPDRLong_ == 7; }},
    };
    for (const ScalarCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.field);
        ServiceType type;
        // The fourth argument is the array size: 0 makes a single value, while -1 or a positive
        // number makes an array.
        type.attribute("v", c.type, "string", 0, c.derived);
        RecordValues record;
        ASSERT_EQ(build(type, c.field, record, 1), 0);
        auto vals = writer_test::values(record);
        ASSERT_EQ(vals.size(), 1u);
        EXPECT_EQ(vals[0]->typeCode_, c.code);
        EXPECT_TRUE(c.holds(vals[0]->value_));
        EXPECT_EQ(writer_test::descriptorNames(record), std::vector<std::string>{"v"});
    }
}

// A value that is no number or does not fit its type is refused with a message naming the
// field and the value, never stored as something else.
TEST(WriterLineParser, ValuesThatDoNotFitTheirTypeAreRefused) {
    // Most numbers here lie just outside their range, such as 32768 for SHORT. Others mark
    // differences between types: INTEGER refuses the hexadecimal form that HYPER takes, HYPER
    // refuses 1.5 though it takes -1.9e3, and 1e400 overflows a DOUBLE although -inf is a value.
    // Unlike type names, true and false must be in lower case.
    const std::pair<const char*, const char*> cases[] = {
        {"SHORT", "32768"},
        {"SHORT", "-32769"},
        {"UNSIGNED_SHORT", "65536"},
        {"BYTE", "128"},
        {"UNSIGNED_BYTE", "-1"},
        {"UNSIGNED_INTEGER", "-1"},
        {"INTEGER", "abc"},
        {"INTEGER", "12abc"},
        {"INTEGER", "2147483648"},
        {"INTEGER", "999.1.1.1"},
        {"INTEGER", "0x10"},
        {"HYPER", "1.5"},
        {"HYPER", "9223372036854775808"},
        {"UNSIGNED_HYPER", "-1"},
        {"FLOAT", "1e39"},
        {"DOUBLE", "1e400"},
        {"DOUBLE", "2.5x"},
        {"BOOLEAN", "yes"},
        {"BOOLEAN", "TRUE"},
        {"HYPER", "2024-12-15T22:00:00Z"},
    };
    for (const auto& [typeName, field] : cases) {
        SCOPED_TRACE(std::string(typeName) + " " + field);
        ServiceType type;
        // A text field stands first so that the tested one is the second, which shows that the
        // message counts fields from 1.
        type.attribute("t", "UTF8_ARRAY").attribute("v", typeName);
        RecordValues record;
        testing::internal::CaptureStderr();
        EXPECT_EQ(build(type, std::string("x,") + field, record, 2), IPDR_INPUT_MALFORMED);
        std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("field 2 (v): value \"" + std::string(field) + "\" is not a valid " +
                               typeName),
                  std::string::npos)
            << message;
    }
    // The same holds inside arrays and structure members.
    ServiceType type;
    type.attribute("a", "UNSIGNED_INTEGER", "unsignedInt", -1)
        .attribute("s", "UTF8_ARRAY", "PairType")
        .structureType("PairType", {"n", "flag"}, {"0", "0"})
        .member("n", "INTEGER", "int")
        .member("flag", "BOOLEAN", "boolean");
    // Each line leaves one of the two attributes empty and has one bad value, so the error can
    // come from that value alone: -2 as an unsigned element, "maybe" as a boolean member, "x" as
    // an integer member.
    for (const char* line : {"(1;-2),", ",[1;maybe]", ",[x;true]"}) {
        RecordValues record;
        testing::internal::CaptureStderr();
        EXPECT_EQ(build(type, line, record, 2), IPDR_INPUT_MALFORMED) << line;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("is not a valid"), std::string::npos);
    }
}

TEST(WriterLineParser, SixtyFourBitValuesAboveTwoToThe53StayExact) {
    ServiceType type;
    type.attribute("h", "HYPER").attribute("u", "UNSIGNED_HYPER").attribute("n", "HYPER");
    RecordValues record;
    // A double has 53 bits of precision, so a parser that went through one would turn
    // 9007199254740993 into 9007199254740992 and round the unsigned maximum up to 2 to the 64th.
    // The exact comparisons below would catch both.
    ASSERT_EQ(build(type, "9007199254740993,18446744073709551615,-9223372036854775808", record, 3),
              0);
    auto vals = writer_test::values(record);
    ASSERT_EQ(vals.size(), 3u);
    EXPECT_EQ(vals[0]->value_.IPDRLongLong_, 9007199254740993LL);
    EXPECT_EQ(vals[1]->value_.IPDRULongLong_, 18446744073709551615ULL);
    EXPECT_EQ(vals[2]->value_.IPDRLongLong_, INT64_MIN);
}

TEST(WriterLineParser, UnknownTypeKeepsDescriptorWithoutValue) {
    ServiceType type;
    type.attribute("d", "date");
    RecordValues record;
    // A type the parser does not know is no error. The record then has a descriptor with no value
    // to match, so the two lists can differ in length; an empty field, by contrast, leaves out
    // both.
    ASSERT_EQ(build(type, "2024", record, 1), 0);
    EXPECT_TRUE(writer_test::values(record).empty());
    EXPECT_EQ(writer_test::descriptorNames(record).size(), 1u);
}

TEST(WriterLineParser, FieldsMatchAttributesByPositionWithEscapedComma) {
    ServiceType type;
    type.attribute("i", "INTEGER").attribute("t", "UTF8_ARRAY").attribute("d", "DOUBLE");
    RecordValues record;
    // The parser sees one backslash before the first comma inside the text, which makes that comma
    // part of the field; the backslash itself is removed from the stored value.
    ASSERT_EQ(build(type, "7,text\\, with comma,2.5", record, 3), 0);
    auto vals = writer_test::values(record);
    ASSERT_EQ(vals.size(), 3u);
    EXPECT_EQ(vals[0]->value_.IPDRLong_, 7);
    EXPECT_STREQ(vals[1]->value_.IPDRUTF8Array_, "text, with comma");
    EXPECT_EQ(vals[2]->value_.IPDRDouble_, 2.5);
}

TEST(WriterLineParser, LastFieldKeepsItsCommasAndTrailingCommasAreNoFields) {
    {
        ServiceType type;
        type.attribute("a", "INTEGER").attribute("b", "INTEGER").attribute("c", "UTF8_ARRAY");
        RecordValues record;
        // Three fields are named, so splitting stops after two commas and the third field takes
        // the rest of the line, "3,4,,", as its text.
        ASSERT_EQ(build(type, "1,2,3,4,,", record, 3), 0);
        auto vals = writer_test::values(record);
        ASSERT_EQ(vals.size(), 3u);
        EXPECT_STREQ(vals[2]->value_.IPDRUTF8Array_, "3,4,,");
    }
    {
        // The field-name line named three fields: "1,2," leaves the third empty, so the
        // third attribute is left out of the record (descriptor and value alike).
        ServiceType type;
        type.attribute("a", "INTEGER").attribute("b", "INTEGER").attribute("c", "INTEGER");
        RecordValues record;
        ASSERT_EQ(build(type, "1,2,", record, 3), 0);
        EXPECT_EQ(writer_test::values(record).size(), 2u);
        EXPECT_EQ(writer_test::descriptorNames(record), (std::vector<std::string>{"a", "b"}));
    }
    {
        ServiceType type;
        type.attribute("a", "INTEGER").attribute("b", "INTEGER").attribute("c", "INTEGER");
        RecordValues record;
        // The empty second field is left out but keeps its place, so 3 goes to c and not to b. In
        // the record c is then the second value, so an index into the values is not an attribute's
        // position.
        ASSERT_EQ(build(type, "1,,3", record, 3), 0);
        EXPECT_EQ(writer_test::descriptorNames(record), (std::vector<std::string>{"a", "c"}));
        EXPECT_EQ(writer_test::values(record)[1]->value_.IPDRLong_, 3);
    }
    {
        // One field name: the whole line is the first attribute's value.
        ServiceType type;
        type.attribute("a", "UTF8_ARRAY").attribute("b", "INTEGER");
        RecordValues record;
        ASSERT_EQ(build(type, "x,5", record, 1), 0);
        auto vals = writer_test::values(record);
        ASSERT_EQ(vals.size(), 1u);
        EXPECT_STREQ(vals[0]->value_.IPDRUTF8Array_, "x,5");
    }
}

// Fields that no attribute takes are refused with the line's field count, instead of being
// dropped; fields left empty carry nothing and pass.
TEST(WriterLineParser, FieldsNoAttributeTakesAreRefusedNotDropped) {
    struct Case {
        const char* line;
        int fields;  // named by the field-name line
        int code;
        const char* message;
    };
    // In the first two lines more fields are named than there are attributes: a surplus 9 is
    // refused, empty ones pass. In the others the last field named is an array, and what follows
    // its closing parenthesis counts as further fields: "1,(2;3),4,5" has four. The escaped
    // parenthesis in "(2;3\))" does not close the array, so that line has three.
    const Case cases[] = {
        {"1,(2),9", 3, IPDR_INPUT_MALFORMED,
         "3 fields, more than the 2 attributes of its record type"},
        {"1,(2),,", 4, 0, ""},
        {"1,(2;3),4,5", 2, IPDR_INPUT_MALFORMED,
         "4 fields, more than the 2 fields its field-name line names"},
        {"1,(2;3\\)),4", 2, IPDR_INPUT_MALFORMED,
         "3 fields, more than the 2 fields its field-name line names"},
        {"1,(2;3),,", 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ServiceType type;
        type.attribute("i", "INTEGER").attribute("a", "INTEGER", "int", -1);
        RecordValues record;
        testing::internal::CaptureStderr();
        EXPECT_EQ(build(type, c.line, record, c.fields), c.code);
        const std::string err = testing::internal::GetCapturedStderr();
        // The prefix up to the first colon and blank is cut off, and the rest must match up to its
        // newline. A line that passes must print nothing.
        EXPECT_EQ(err.empty() ? "" : err.substr(err.find(": ") + 2),
                  c.message + std::string(c.code ? "\n" : ""));
    }
}

TEST(WriterLineParser, EscapedBackslashBeforeSeparatorStillSeparates) {
    ServiceType type;
    type.attribute("a", "UTF8_ARRAY").attribute("b", "INTEGER");
    RecordValues record;
    // The parser sees two backslashes before the comma. The first escapes the second, so the comma
    // is free to separate: the fields are "path\" and 9. Looking just at the character before the
    // comma would join them.
    ASSERT_EQ(build(type, "path\\\\,9", record, 2), 0);
    auto vals = writer_test::values(record);
    ASSERT_EQ(vals.size(), 2u);
    EXPECT_STREQ(vals[0]->value_.IPDRUTF8Array_, "path\\");
    EXPECT_EQ(vals[1]->value_.IPDRLong_, 9);
}

TEST(WriterLineParser, ArraysKeepEveryElementZerosIncluded) {
    ServiceType type;
    type.attribute("i", "INTEGER", "int", -1)
        .attribute("d", "DOUBLE", "double", 4)
        .attribute("t", "UTF8_ARRAY", "string", -1)
        .attribute("h", "UNSIGNED_HYPER", "unsignedLong", -1);
    RecordValues record;
    // The element count comes from the line, not from the declared size: the second array may hold
    // 4 and gets 2. Zeros are elements, but the empty place between the two semicolons of the
    // third array is not, so that one has 2 texts. Escapes keep the semicolon in "a;b" and the
    // parenthesis in "c)".
    ASSERT_EQ(build(type, "(0;5;0),(1.5;2.5),(a\\;b;;c\\)),(18446744073709551615;0x10)", record, 4),
              0);
    auto vals = writer_test::values(record);
    ASSERT_EQ(vals.size(), 4u);
    for (const IPDRDataNode* v : vals) EXPECT_EQ(v->typeCode_, ARRAY);
    auto ints = writer_test::elements(vals[0]->arrayElements_);
    ASSERT_EQ(ints.size(), 3u);
    EXPECT_EQ(vals[0]->noOfElements_, 3);
    EXPECT_EQ(ints[0]->value_.IPDRLong_, 0);
    EXPECT_EQ(ints[1]->value_.IPDRLong_, 5);
    EXPECT_EQ(ints[2]->value_.IPDRLong_, 0);
    auto doubles = writer_test::elements(vals[1]->arrayElements_);
    ASSERT_EQ(doubles.size(), 2u);
    EXPECT_EQ(doubles[0]->value_.IPDRDouble_, 1.5);
    EXPECT_EQ(doubles[1]->value_.IPDRDouble_, 2.5);
    auto texts = writer_test::elements(vals[2]->arrayElements_);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(texts[0]->value_.IPDRUTF8Array_, "a;b");
    EXPECT_STREQ(texts[1]->value_.IPDRUTF8Array_, "c)");
    auto hypers = writer_test::elements(vals[3]->arrayElements_);
    ASSERT_EQ(hypers.size(), 2u);
    EXPECT_EQ(hypers[0]->value_.IPDRULongLong_, 18446744073709551615ULL);
    EXPECT_EQ(hypers[1]->value_.IPDRULongLong_, 16u);
}

TEST(WriterLineParser, MalformedArrayFieldIsAnError) {
    // The first field has no parentheses at all, the second lacks the closing one.
    for (const char* field : {"5;6", "(5;6"}) {
        ServiceType type;
        type.attribute("i", "INTEGER", "int", -1);
        RecordValues record;
        EXPECT_EQ(build(type, field, record, 1), IPDR_INPUT_MALFORMED) << field;
    }
}

// A structure type S {x INTEGER, y UTF8_ARRAY, z UNSIGNED_INTEGER[-1]} and a type N
// {s S, w BOOLEAN} that holds it.
void addStructureTypes(ServiceType& type) {
    // The sizes stand in the order of the member names, and the member() calls that follow belong
    // to the latest structureType(). A structure member is declared as UTF8_ARRAY; it is the
    // schema type, with or without a namespace prefix, that leads to the structure's definition.
    type.structureType("S", {"x", "y", "z"}, {"0", "0", "-1"})
        .member("x", "INTEGER", "int")
        .member("y", "UTF8_ARRAY", "string")
        .member("z", "UNSIGNED_INTEGER", "unsignedInt")
        .structureType("N", {"s", "w"}, {"0", "0"})
        .member("s", "UTF8_ARRAY", "ex:S")
        .member("w", "BOOLEAN", "boolean");
}

TEST(WriterLineParser, SingleStructureGivesEachMemberItsOwnValues) {
    ServiceType type;
    type.attribute("st", "UTF8_ARRAY", "ex:S", 0);
    addStructureTypes(type);
    RecordValues record;
    // Members are parted by semicolons inside the brackets: 7 for x, then a text whose escaped
    // semicolon and brackets are its own, then the array for z with its three elements. A single
    // member value is stored as an array of one, which is why the checks read arrayElements_.
    ASSERT_EQ(build(type, "[7;a\\;b \\[c\\];(1;0;4294967295)]", record, 1), 0);
    auto vals = writer_test::values(record);
    ASSERT_EQ(vals.size(), 1u);
    ASSERT_EQ(vals[0]->typeCode_, STRUCTURE);
    ASSERT_NE(vals[0]->structureArray_, nullptr);
    EXPECT_EQ(vals[0]->structureArray_->noOfStructures_, 1);
    auto ms = writer_test::members(vals[0]->structureArray_->structures_);
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_EQ(ms[0]->typeCode_, INTEGER);
    EXPECT_EQ(ms[0]->arrayElements_->value_.IPDRLong_, 7);
    EXPECT_STREQ(ms[1]->arrayElements_->value_.IPDRUTF8Array_, "a;b [c]");
    ASSERT_EQ(ms[2]->noOfElements_, 3);
    auto zs = writer_test::elements(ms[2]->arrayElements_);
    EXPECT_EQ(zs[1]->value_.IPDRULong_, 0u);
    EXPECT_EQ(zs[2]->value_.IPDRULong_, 4294967295u);
    // The structure definitions go with the record, under their bare names.
    ASSERT_NE(record.type->definitionList_, nullptr);
    bool found = false;
    // The attribute was declared with the schema type ex:S, but the definition must be found as S,
    // and the attribute's own schema type must have lost its prefix too, so that the two names
    // match.
    for (ListAttributeDescriptor* d = record.type->definitionList_; d; d = d->next)
        found = found || d->pAttributeDescriptor->attributeName == "S";
    EXPECT_TRUE(found);
    EXPECT_EQ(record.type->attributeList_->pAttributeDescriptor->schemaType, "S");
}

TEST(WriterLineParser, ArrayOfStructuresAndNestedStructuresFlatten) {
    ServiceType type;
    type.attribute("arr", "UTF8_ARRAY", "ex:S", 4).attribute("nest", "UTF8_ARRAY", "N", 0);
    addStructureTypes(type);
    RecordValues record;
    // The first field holds two structures, linked through next, though its declared size is 4.
    // The second is an N whose first member is itself an S: the inner values 9, "in" and (5) come
    // first and true follows them in one flat list, so a member's index depends on the nested
    // structures before it.
    ASSERT_EQ(build(type, "([1;a;(1)];[2;b;(2;3)]),[[9;in;(5)];true]", record, 2), 0);
    auto vals = writer_test::values(record);
    ASSERT_EQ(vals.size(), 2u);
    ASSERT_EQ(vals[0]->typeCode_, STRUCTURE);
    const StructureArrayNode* first = vals[0]->structureArray_;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->noOfStructures_, 2);
    ASSERT_NE(first->next, nullptr);
    auto second = writer_test::members(first->next->structures_);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0]->arrayElements_->value_.IPDRLong_, 2);
    EXPECT_EQ(second[2]->noOfElements_, 2);
    auto nested = writer_test::members(vals[1]->structureArray_->structures_);
    ASSERT_EQ(nested.size(), 4u);  // x, y, z of the inner S, then w
    EXPECT_EQ(nested[0]->arrayElements_->value_.IPDRLong_, 9);
    EXPECT_STREQ(nested[1]->arrayElements_->value_.IPDRUTF8Array_, "in");
    EXPECT_EQ(nested[3]->typeCode_, BOOLEAN);
    EXPECT_STREQ(nested[3]->arrayElements_->value_.IPDRBoolean_, "1");
}

TEST(WriterLineParser, ByteMembersAndUnsignedMembersKeepTheirValues) {
    ServiceType type;
    type.attribute("st", "UTF8_ARRAY", "B", 0);
    type.structureType("B", {"b", "u", "t"}, {"0", "0", "0"})
        .member("b", "BYTE", "byte")
        .member("u", "UNSIGNED_INTEGER", "unsignedInt")
        .member("t", "UTF8_ARRAY", "string");
    RecordValues record;
    // The text member comes last so that a member stored wrongly before it would show as a shift.
    ASSERT_EQ(build(type, "[-6;4294967295;after]", record, 1), 0);
    auto ms = writer_test::members(writer_test::values(record)[0]->structureArray_->structures_);
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_EQ(ms[0]->arrayElements_->value_.IPDRLong_, -6);
    EXPECT_EQ(ms[1]->arrayElements_->value_.IPDRULong_, 4294967295u);
    EXPECT_STREQ(ms[2]->arrayElements_->value_.IPDRUTF8Array_, "after");
}

TEST(WriterLineParser, StructureWithoutDefinitionOrBracketsIsAnError) {
    {
        ServiceType type;
        // No definition named Unknown is given, so the brackets alone are not enough. The second
        // block has the definition but a value without brackets.
        type.attribute("st", "UTF8_ARRAY", "Unknown", 0);
        RecordValues record;
        EXPECT_EQ(build(type, "[1;2]", record, 1), IPDR_INPUT_MALFORMED);
    }
    {
        ServiceType type;
        type.attribute("st", "UTF8_ARRAY", "S", 0);
        addStructureTypes(type);
        RecordValues record;
        EXPECT_EQ(build(type, "1;2", record, 1), IPDR_INPUT_MALFORMED);
    }
}

TEST(WriterLineParser, SelfNestingStructureStopsWithAnError) {
    ServiceType type;
    type.attribute("st", "UTF8_ARRAY", "L", 0);
    // The one member of L is another L, so following the definition never reaches a plain value.
    // The parser has to stop at some depth and report an error instead of recursing for as long as
    // the input has brackets.
    type.structureType("L", {"self"}, {"0"}).member("self", "UTF8_ARRAY", "L");
    RecordValues record;
    EXPECT_EQ(build(type, "[[[[[[[[[[[[1]]]]]]]]]]]]", record, 1), IPDR_INPUT_MALFORMED);
}

TEST(WriterLineParser, LimitsOfLinesFieldsAndItems) {
    {
        ServiceType type;
        type.attribute("t", "UTF8_ARRAY");
        RecordValues record;
        // A field of exactly IPDR_MAX_FIELD characters passes; the next block adds one more and is
        // refused.
        EXPECT_EQ(build(type, std::string(IPDR_MAX_FIELD, 'x'), record, 1), 0);
    }
    {
        ServiceType type;
        type.attribute("t", "UTF8_ARRAY");
        RecordValues record;
        EXPECT_EQ(build(type, std::string(IPDR_MAX_FIELD + 1, 'x'), record, 1),
                  IPDR_INPUT_TOO_LONG);
    }
    {
        ServiceType type;
        type.attribute("t", "UTF8_ARRAY");
        RecordValues record;
        EXPECT_EQ(build(type, std::string(IPDR_MAX_RECORD_LINE + 1, ','), record, 2),
                  IPDR_INPUT_TOO_LONG);
    }
    {
        std::string field = "(";
        // One parenthesis and a thousand pairs make 2001 characters; the last semicolon is then
        // turned into the closing parenthesis, so the array is well formed and its length is what
        // fails.
        for (int i = 0; i < 1000; ++i) field += "1;";
        field.back() = ')';
        ServiceType type;
        type.attribute("i", "INTEGER", "int", -1);
        RecordValues record;
        EXPECT_EQ(field.size(), 2001u);
        // A thousand elements cannot fit a field: the field limit refuses them first.
        EXPECT_EQ(build(type, field, record, 1), IPDR_INPUT_TOO_LONG);
    }
}

TEST(WriterLineParser, EmptyLinePrintsErrorAndGivesNoValues) {
    ServiceType type;
    type.attribute("i", "INTEGER");
    RecordValues record;
    testing::internal::CaptureStdout();
    // An empty line is not reported through the code: the word "error" goes to standard output and
    // the values stay null. A caller has to look at the values to tell it from a good record.
    EXPECT_EQ(build(type, "", record, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error");
    EXPECT_EQ(record.values, nullptr);
}

TEST(WriterLineParser, DescriptorNamesTakeTheNamespacePrefix) {
    struct Case {
        const char* prefix;
        const char* attribute;
        const char* expected;
    };
    // A name gets the prefix unless the prefix is empty or ipdr, or the name already carries it:
    // ex:callId must not become ex:ex:callId.
    const Case cases[] = {
        {"ex", "callId", "ex:callId"},
        {"ipdr", "callId", "callId"},
        {"", "callId", "callId"},
        {"ex", "ex:callId", "ex:callId"},
    };
    for (const Case& c : cases) {
        ServiceType type;
        type.attribute(c.attribute, "INTEGER");
        if (*c.prefix) type.prefix(c.prefix);
        RecordValues record;
        ASSERT_EQ(build(type, "1", record, 1), 0);
        EXPECT_EQ(writer_test::descriptorNames(record), std::vector<std::string>{c.expected});
    }
}

}  // namespace
