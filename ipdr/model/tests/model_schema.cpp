// Schema elements, lookups, the schema container and the related element families.
#include <gtest/gtest.h>

#include <string>

#include "ipdr/schema.h"

namespace {

SchemaElement* makeElement(const char* name, ListString* enumerations = nullptr) {
    SchemaElement* element = newSchemaElement();
    EXPECT_EQ(setSchemaElement(element, name, "INTEGER", "int", "doc", "INTEGER", nullptr, nullptr,
                               nullptr, enumerations, nullptr, nullptr, nullptr, 0, 0),
              0);
    return element;
}

TEST(Schema, NewElementIsEmptyAndOptional) {
    SchemaElement* element = newSchemaElement();
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->attributeName_.empty());
    EXPECT_EQ(element->enumerations_, nullptr);
    EXPECT_EQ(element->memberSizes_, nullptr);
    EXPECT_EQ(element->optional_, 1);
    EXPECT_EQ(element->noOfElements_, 0);
    EXPECT_EQ(freeSchemaElement(element), 0);
    EXPECT_EQ(freeSchemaElement(nullptr), 20);
    EXPECT_EQ(printSchemaElement(nullptr), 20);
}

TEST(Schema, SetterStoresNullMarksAndCopiesLists) {
    ListString* enumerations = nullptr;
    appendListString(&enumerations, "red");
    appendListString(&enumerations, "green");
    SchemaElement* element = makeElement("T$http://x$ipdr:a", enumerations);
    freeListString(&enumerations);
    EXPECT_EQ(element->unit_, "<null>");
    EXPECT_EQ(element->reference_, "<null>");
    EXPECT_EQ(element->status_, "<null>");
    EXPECT_EQ(element->optional_, 0);
    ASSERT_EQ(countListString(element->enumerations_), 2);
    EXPECT_EQ(element->enumerations_->next->text, "green");
    EXPECT_EQ(setSchemaElement(nullptr, "a", "b", "c", "d", "e", "f", "g", "h", nullptr, nullptr,
                               nullptr, nullptr, 0, 0),
              20);
    testing::internal::CaptureStdout();
    EXPECT_EQ(printSchemaElement(element), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\npSchemaElement->attributeName_ = T$http://x$ipdr:a"
              "\npSchemaElement->attributeType_ = INTEGER"
              "\npSchemaElement->complexAttributeType_ = int"
              "\npSchemaElement->derivedType_ = INTEGER\npSchemaElement->documentation_ = doc"
              "\npSchemaElement->reference_ = <null>\npSchemaElement->status_ = <null>"
              "\npSchemaElement->unit_ = <null>"
              "\nLinked List is pointing to NULL !!!\nLinked List is pointing to NULL !!!"
              "\nLinked List is pointing to NULL !!!\npSchemaElement->noOfElements_ = 0");
    freeSchemaElement(element);
}

TEST(Schema, ElementListsHoldCopies) {
    ListSchemaElement* list = nullptr;
    EXPECT_EQ(countListSchemaElement(list), 20);
    EXPECT_EQ(printListSchemaElement(list), 75);
    SchemaElement* a = makeElement("a");
    SchemaElement* b = makeElement("b");
    ASSERT_EQ(appendListSchemaElement(&list, a), 0);
    ASSERT_EQ(addListSchemaElement(&list, b), 0);
    freeSchemaElement(a);
    freeSchemaElement(b);
    EXPECT_EQ(countListSchemaElement(list), 2);
    EXPECT_EQ(list->pSchemaElement->attributeName_, "b");
    EXPECT_EQ(list->next->pSchemaElement->attributeName_, "a");
    EXPECT_EQ(list->next->pSchemaElement->optional_, 0);
    EXPECT_EQ(appendListSchemaElement(&list, nullptr), 20);
    EXPECT_EQ(appendListSchemaElement(nullptr, list->pSchemaElement), 20);
    testing::internal::CaptureStdout();
    printListSchemaElement(list);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("\n\n\n\nPrinting Schema Element 1\npSchemaElement->attributeName_ = b", 0),
              0u);
    EXPECT_NE(out.find("\n\n\nPrinting Schema Element 2\npSchemaElement->attributeName_ = a"),
              std::string::npos);
    EXPECT_EQ(freeListSchemaElement(&list), 0);
    EXPECT_EQ(freeListSchemaElement(nullptr), 20);
}

TEST(Schema, LookupsAreCopiedIntoTheSchema) {
    Schema* schema = newSchema();
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema->loaded, 0);
    EXPECT_EQ(schema->lookupList, nullptr);
    EXPECT_EQ(schema->nameSpaceInfo, nullptr);
    EXPECT_EQ(countListSchemaLookup(schema->lookupList), 20);
    EXPECT_EQ(printListSchemaLookup(schema->lookupList), 75);

    for (const char* type : {"VoIP", "Video"}) {
        SchemaLookup* lookup = newSchemaLookup();
        lookup->serviceType_ = type;
        SchemaElement* element = makeElement((std::string(type) + "$u$x").c_str());
        appendListSchemaElement(&lookup->elementList_, element);
        appendListSchemaElement(&lookup->elementList_, element);
        freeSchemaElement(element);
        ASSERT_EQ(appendListSchemaLookup(schema, lookup), 0);
        EXPECT_EQ(freeSchemaLookup(lookup), 0);
    }
    EXPECT_EQ(countListSchemaLookup(schema->lookupList), 2);
    const SchemaLookup* second = schema->lookupList->next->pSchemaLookup;
    EXPECT_EQ(second->serviceType_, "Video");
    EXPECT_EQ(countListSchemaElement(second->elementList_), 2);
    EXPECT_EQ(second->elementList_->pSchemaElement->attributeName_, "Video$u$x");
    appendListNameSpaceInfo(&schema->nameSpaceInfo, "ipdr", "http://www.ipdr.org");

    testing::internal::CaptureStdout();
    EXPECT_EQ(printSchemaLookup(schema->lookupList->pSchemaLookup), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(
                  "\npSchemaLookup->serviceType_ = VoIP\n\n\n\nPrinting Schema Element 1", 0),
              0u);
    EXPECT_EQ(appendListSchemaLookup(nullptr, schema->lookupList->pSchemaLookup), 20);
    EXPECT_EQ(appendListSchemaLookup(schema, nullptr), 20);

    ListSchemaLookup* copies = nullptr;
    ASSERT_EQ(addListSchemaLookup(&copies, schema->lookupList->pSchemaLookup), 0);
    EXPECT_EQ(countListSchemaLookup(copies), 1);
    EXPECT_EQ(freeListSchemaLookup(&copies), 0);
    // Both lookups go with their elements and the namespaces (checked by the sanitizer build).
    EXPECT_EQ(freeSchema(schema), 0);
    EXPECT_EQ(freeSchema(nullptr), 20);
}

TEST(Schema, EnumerationLists) {
    ListEnumeration* list = nullptr;
    EXPECT_EQ(countListEnumeration(list), 20);
    EXPECT_EQ(printListEnumeration(list), 75);
    ASSERT_EQ(appendListEnumeration(&list, "b"), 0);
    ASSERT_EQ(addListEnumeration(&list, "a"), 0);
    EXPECT_EQ(appendListEnumeration(nullptr, "x"), 20);
    EXPECT_EQ(countListEnumeration(list), 2);
    testing::internal::CaptureStdout();
    printListEnumeration(list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\nDisplaying Record 1\nAttribute Enumeration\t= a"
              "\n\nDisplaying Record 2\nAttribute Enumeration\t= b");
    EXPECT_EQ(freeListEnumeration(&list), 0);
    EXPECT_EQ(freeListEnumeration(nullptr), 20);
}

TEST(Schema, ComplexElements) {
    ComplexElement* element = newComplexElement();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->optional_, 1);
    ListString* one = nullptr;
    appendListString(&one, "x");
    ASSERT_EQ(setComplexElement(element, "n", "STRUCTURE", nullptr, "STRUCTURE", nullptr, nullptr,
                                nullptr, one, nullptr, nullptr, 0),
              0);
    freeListString(&one);
    EXPECT_EQ(element->documentation_, "<null>");
    EXPECT_EQ(element->list1_->text, "x");
    ListComplexElement* list = nullptr;
    EXPECT_EQ(countListComplexElement(list), 20);
    ASSERT_EQ(appendListComplexElement(&list, element), 0);
    ASSERT_EQ(addListComplexElement(&list, element), 0);
    freeComplexElement(element);
    EXPECT_EQ(countListComplexElement(list), 2);
    EXPECT_EQ(list->next->pComplexElement->list1_->text, "x");
    EXPECT_EQ(list->next->pComplexElement->optional_, 0);
    testing::internal::CaptureStdout();
    printComplexElement(list->pComplexElement);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\npComplexElement->attributeName_ = n\npComplexElement->attributeType_ = STRUCTURE"
              "\npComplexElement->derivedType_ = STRUCTURE"
              "\npComplexElement->documentation_ = <null>\npComplexElement->reference_ = <null>"
              "\npComplexElement->status_ = <null>\npComplexElement->unit_ = <null>"
              "\nLinked List is pointing to NULL !!!\nLinked List is pointing to NULL !!!");
    EXPECT_EQ(printListComplexElement(nullptr), 75);
    EXPECT_EQ(freeListComplexElement(&list), 0);
    EXPECT_EQ(freeComplexElement(nullptr), 20);
}

}  // namespace
