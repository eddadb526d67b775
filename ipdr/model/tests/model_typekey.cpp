// Type keys: the key text of a service type and a record, its size, parsing it back,
// the lent attribute list, and the duplicate-name check of attribute lists.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "ipdr/context.h"
#include "ipdr/records.h"
#include "ipdr/typekey.h"

namespace {

struct Attr {
    const char* name;
    const char* type;
    const char* cls;
    const char* derived;
    const char* schema;
    int count;
};

ListAttributeDescriptor* makeList(const std::vector<Attr>& attrs) {
    ListAttributeDescriptor* list = nullptr;
    for (const Attr& a : attrs) {
        EXPECT_EQ(appendListAttributeDescriptor(&list, a.name, a.type, a.cls, a.derived, a.schema,
                                                nullptr, nullptr, nullptr, a.count),
                  0);
    }
    return list;
}

const std::vector<Attr> kTwoAttributes = {
    {"a", "INTEGER", "Mandatory", "INTEGER", "", 0},
    {"b", "UTF8_ARRAY", "Optional", "UTF8_ARRAY", "string", -1},
};
const std::string kTwoAttributesKey =
    "T^a*INTEGER*Mandatory*INTEGER**0$b*UTF8_ARRAY*Optional*UTF8_ARRAY*string*-1$";

// Serialises `list` through a temporary FNFType named `name`, leaving the list whole.
std::string keyOfList(const char* name, ListAttributeDescriptor* list) {
    FNFType* type = newFNFType();
    type->serviceType_ = name;
    type->attributeList_ = list;
    const std::int32_t size = getFNFTypeStructureSize(type);
    EXPECT_GT(size, 0);
    std::vector<char> key(static_cast<std::size_t>(size), '#');
    int code = 0;
    EXPECT_EQ(serializeFNFTypeStructure(type, key.data(), &code), 0);
    EXPECT_EQ(type->attributeList_, nullptr) << "the walk empties the lent list field";
    freeFNFType(type);  // releases nothing of the lent list
    return key.data();
}

TEST(TypeKey, ServiceTypeKeySizeAndLentList) {
    ListAttributeDescriptor* list = makeList(kTwoAttributes);
    FNFType* type = newFNFType();
    type->serviceType_ = "T";
    type->attributeList_ = list;
    EXPECT_EQ(getFNFTypeStructureSize(type), 91);
    std::vector<char> key(91, '#');
    int code = -5;
    EXPECT_EQ(serializeFNFTypeStructure(type, key.data(), &code), 0);
    EXPECT_EQ(code, -5);
    EXPECT_EQ(std::string(key.data()), kTwoAttributesKey);
    EXPECT_EQ(kTwoAttributesKey.size(), 76u);
    EXPECT_EQ(type->attributeList_, nullptr);
    freeFNFType(type);

    // The descriptors survived the temporary type.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->pAttributeDescriptor->attributeName, "a");
    EXPECT_EQ(list->next->pAttributeDescriptor->schemaType, "string");
    freeListAttributeDescriptor(&list);
}

TEST(TypeKey, RecordKeyEqualsTypeKeyAndLeavesTheRecordAlone) {
    FNFData* data = newFNFData();
    data->typeName_ = "T";
    data->attributeList_ = makeList({kTwoAttributes[0]});
    EXPECT_EQ(getFNFDataStructureSize(data), 1 + 1 + 39);
    std::vector<char> key(41, '#');
    EXPECT_EQ(serializeFNFDataStructure(data, key.data(), nullptr), 0);
    EXPECT_EQ(std::string(key.data()), "T^a*INTEGER*Mandatory*INTEGER**0$");
    EXPECT_EQ(std::string(key.data()).size(), 33u);
    EXPECT_NE(data->attributeList_, nullptr);
    freeFNFData(data);
}

TEST(TypeKey, NoAttributesHasNoSize) {
    FNFType* type = newFNFType();
    type->serviceType_ = "T";
    FNFData* data = newFNFData();
    EXPECT_EQ(getFNFTypeStructureSize(type), -1);
    EXPECT_EQ(getFNFDataStructureSize(data), -1);

    // A node without a descriptor adds nothing, but the sized buffer still holds "T^".
    ListAttributeDescriptor empty{nullptr, nullptr};
    data->typeName_ = "T";
    data->attributeList_ = &empty;
    const std::int32_t size = getFNFDataStructureSize(data);
    ASSERT_EQ(size, 3);
    std::vector<char> key(static_cast<std::size_t>(size));
    serializeFNFDataStructure(data, key.data(), nullptr);
    EXPECT_EQ(std::string(key.data()), "T^");
    data->attributeList_ = nullptr;
    freeFNFType(type);
    freeFNFData(data);
}

TEST(TypeKey, ParsedKeyRoundTrips) {
    RecordDescriptor* descriptor = newRecordDescriptor();
    EXPECT_EQ(deserializeFNFTypeStructure(kTwoAttributesKey.c_str(), descriptor), 0);
    EXPECT_EQ(descriptor->typeName_, "T");
    ASSERT_EQ(countListAttributeDescriptor(descriptor->attributeList_), 2);
    const AttributeDescriptor* b = descriptor->attributeList_->next->pAttributeDescriptor;
    EXPECT_EQ(b->attributeName, "b");
    EXPECT_EQ(b->attributeType, "UTF8_ARRAY");
    EXPECT_EQ(b->attributeClass, "Optional");
    EXPECT_EQ(b->derivedType, "UTF8_ARRAY");
    EXPECT_EQ(b->schemaType, "string");
    EXPECT_EQ(b->noOfElements, -1);
    EXPECT_EQ(b->memberNameList, nullptr);
    EXPECT_EQ(descriptor->attributeList_->pAttributeDescriptor->schemaType, "");

    EXPECT_EQ(keyOfList("T", descriptor->attributeList_), kTwoAttributesKey);
    ASSERT_NE(descriptor->attributeList_, nullptr);
    freeRecordDescriptor(descriptor);
}

TEST(TypeKey, IncompleteOrOddKeysParseTheCompleteSectionsOnly) {
    const struct {
        const char* key;
        const char* typeName;
        int attributes;
    } kCases[] = {
        {"T^a*INTEGER*Mandatory*INTEGER**0$b*INTEGER*Optional*INTEGER**0", "T", 1},
        {"T^a*b$*c*d*e*7$", "T", 1},  // a "$" before the count field is dropped
        {"T", "T", 0},
        {"^", "", 0},
        {"T^****$***********$", "T", 0},
        {"", "", 0},
    };
    for (const auto& c : kCases) {
        RecordDescriptor* descriptor = newRecordDescriptor();
        EXPECT_EQ(deserializeFNFTypeStructure(c.key, descriptor), 0);
        EXPECT_EQ(descriptor->typeName_, c.typeName) << c.key;
        int count = 0;
        for (auto* n = descriptor->attributeList_; n; n = n->next) ++count;
        EXPECT_EQ(count, c.attributes) << c.key;
        freeRecordDescriptor(descriptor);
    }
}

TEST(TypeKey, WideElementCountsStillFitTheSizedBuffer) {
    // A count of 11 characters needs more than the 9 bytes the base formula gives it.
    ListAttributeDescriptor* list =
        makeList({{"a", "INTEGER", "Mandatory", "INTEGER", "", INT_MIN}});
    FNFType* type = newFNFType();
    type->serviceType_ = "T";
    type->attributeList_ = list;
    const std::int32_t size = getFNFTypeStructureSize(type);
    const std::string expected = "T^a*INTEGER*Mandatory*INTEGER**-2147483648$";
    EXPECT_GE(size, static_cast<std::int32_t>(expected.size() + 1));
    auto key = std::make_unique<char[]>(static_cast<std::size_t>(size));
    serializeFNFTypeStructure(type, key.get(), nullptr);
    EXPECT_EQ(std::string(key.get()), expected);
    freeFNFType(type);

    RecordDescriptor* back = newRecordDescriptor();
    deserializeFNFTypeStructure(expected.c_str(), back);
    ASSERT_NE(back->attributeList_, nullptr);
    EXPECT_EQ(back->attributeList_->pAttributeDescriptor->noOfElements, INT_MIN);
    freeRecordDescriptor(back);
    freeListAttributeDescriptor(&list);
}

TEST(TypeKey, DuplicateAttributeNamesAreRefused) {
    IPDRCommonParameters* context = newIPDRCommonParameters();
    const struct {
        std::vector<const char*> names;
        int result;
        int code;
    } kCases[] = {
        {{"a", "b", "a"}, 2, 48},
        {{"a", "A"}, 0, -1},
        {{"a"}, 0, -1},
        {{}, 2, 20},
    };
    for (const auto& c : kCases) {
        ListAttributeDescriptor* list = nullptr;
        for (const char* name : c.names) {
            appendListAttributeDescriptor(&list, name, "INTEGER", "Optional", "INTEGER", nullptr,
                                          nullptr, nullptr, nullptr, 0);
        }
        int code = -1;
        EXPECT_EQ(validateAttributeName(context, list, &code), c.result) << c.names.size();
        EXPECT_EQ(code, c.code) << c.names.size();
        if (list) freeListAttributeDescriptor(&list);
    }
    ListAttributeDescriptor* one = makeList({kTwoAttributes[0]});
    int code = -1;
    EXPECT_EQ(validateAttributeName(nullptr, one, &code), 2);
    EXPECT_EQ(code, 20);
    freeListAttributeDescriptor(&one);
    freeIPDRCommonParameters(context);
}

}  // namespace
