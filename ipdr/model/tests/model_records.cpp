// Records, descriptors, headers and their lists: counts, positions, copies and printers.
#include <gtest/gtest.h>

#include <string>

#include "ipdr/records.h"

namespace {

int appendDescriptor(ListAttributeDescriptor** list, const char* name, const char* cls,
                     const char* schemaType = nullptr, ListString* members = nullptr) {
    return appendListAttributeDescriptor(list, name, "INTEGER", cls, "INTEGER", schemaType, members,
                                         nullptr, nullptr, 0);
}

TEST(Records, EmptyListsCountAsTheMissingArgumentCode) {
    EXPECT_EQ(countListServiceDefinitionURI(nullptr), 20);
    EXPECT_EQ(countListNameSpaceInfo(nullptr), 20);
    EXPECT_EQ(countListSchemaNameSpace(nullptr), 20);
    EXPECT_EQ(countListAttributeDescriptor(nullptr), 20);
    EXPECT_EQ(countListXMLFNFData(nullptr), 20);
    EXPECT_EQ(countListString(nullptr), 2);

    ListServiceDefinitionURI* uris = nullptr;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(appendListServiceDefinitionURI(&uris, "u"), 0);
    EXPECT_EQ(countListServiceDefinitionURI(uris), 20);
    ASSERT_EQ(addListServiceDefinitionURI(&uris, "first"), 0);
    EXPECT_EQ(countListServiceDefinitionURI(uris), 21);
    EXPECT_EQ(uris->text, "first");
    EXPECT_EQ(freeListServiceDefinitionURI(&uris), 0);

    ListString* strings = nullptr;
    appendListString(&strings, "a");
    appendListString(&strings, "b");
    EXPECT_EQ(countListString(strings), 2);
    EXPECT_EQ(freeListString(&strings), 0);
    EXPECT_EQ(freeListString(nullptr), 2);
    EXPECT_EQ(appendListString(nullptr, "a"), 2);
    EXPECT_EQ(appendListString(&strings, nullptr), 2);
    EXPECT_EQ(appendListServiceDefinitionURI(nullptr, "a"), 20);
    EXPECT_EQ(appendListSchemaNameSpace(nullptr, "a"), 20);
    EXPECT_EQ(freeListServiceDefinitionURI(nullptr), 20);
    EXPECT_EQ(freeListSchemaNameSpace(nullptr), 20);
    EXPECT_EQ(freeListNameSpaceInfo(nullptr), 20);
    EXPECT_EQ(freeListAttributeDescriptor(nullptr), 20);
    EXPECT_EQ(freeListXMLFNFData(nullptr), 20);
}

TEST(Records, StringPositionsCountFromOne) {
    ListString* list = nullptr;
    for (const char* text : {"one", "two", "three"}) appendListString(&list, text);
    addListString(&list, "zero");
    std::string out = "untouched";
    for (int position : {0, -1, 5}) {
        EXPECT_EQ(getListString(list, position, out), 2);
        EXPECT_EQ(out, "untouched");
    }
    EXPECT_EQ(getListString(nullptr, 1, out), 2);
    EXPECT_EQ(getListString(list, 4, out), 0);
    EXPECT_EQ(out, "three");
    EXPECT_EQ(getListString(list, 1, out), 0);
    EXPECT_EQ(out, "zero");

    EXPECT_EQ(deleteListString(&list, 0), 0);
    EXPECT_EQ(deleteListString(&list, 5), 0);
    EXPECT_EQ(countListString(list), 4);
    EXPECT_EQ(deleteListString(&list, 1), 0);
    EXPECT_EQ(list->text, "one");
    EXPECT_EQ(deleteListString(&list, 3), 0);
    EXPECT_EQ(countListString(list), 2);
    EXPECT_EQ(list->next->text, "two");
    freeListString(&list);
}

TEST(Records, NameSpaceInsertionsTakeTheirTextsInOppositeOrders) {
    ListNameSpaceInfo* list = nullptr;
    ASSERT_EQ(appendListNameSpaceInfo(&list, "ipdr", "http://www.ipdr.org/namespaces/ipdr"), 0);
    ASSERT_EQ(addListNameSpaceInfo(&list, "http://example.com/vn", "vn"), 0);
    EXPECT_EQ(list->ID, "vn");
    EXPECT_EQ(list->URI, "http://example.com/vn");
    EXPECT_EQ(list->next->ID, "ipdr");
    EXPECT_EQ(list->next->URI, "http://www.ipdr.org/namespaces/ipdr");
    EXPECT_EQ(countListNameSpaceInfo(list), 2);
    EXPECT_EQ(appendListNameSpaceInfo(&list, nullptr, "u"), 20);
    EXPECT_EQ(appendListNameSpaceInfo(&list, "i", nullptr), 20);
    testing::internal::CaptureStdout();
    EXPECT_EQ(printListNameSpaceInfo(list->next), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\nDisplaying Record 1\nNameSpaceInfo URI \t= "
              "http://www.ipdr.org/namespaces/ipdr\nNameSpaceInfo ID \t= ipdr");
    EXPECT_EQ(printListNameSpaceInfo(nullptr), 75);
    freeListNameSpaceInfo(&list);
}

TEST(Records, DescriptorsGetTheirOwnCopies) {
    ListString* members = nullptr;
    for (const char* name : {"m1", "m2", "m3"}) appendListString(&members, name);
    ListAttributeDescriptor* list = nullptr;
    ASSERT_EQ(appendDescriptor(&list, "first", "Mandatory"), 0);
    ASSERT_EQ(appendDescriptor(&list, "second", "Optional", nullptr, members), 0);
    ASSERT_EQ(appendDescriptor(&list, "third", "Optional", "tns:Struct"), 0);
    freeListString(&members);
    const AttributeDescriptor* second = list->next->pAttributeDescriptor;
    EXPECT_EQ(list->pAttributeDescriptor->schemaType, "");
    EXPECT_EQ(second->schemaType, "");
    EXPECT_EQ(list->next->next->pAttributeDescriptor->schemaType, "tns:Struct");
    EXPECT_EQ(countListString(second->memberNameList), 3);
    EXPECT_EQ(second->memberNameList->next->next->text, "m3");
    EXPECT_EQ(second->memberClassList, nullptr);
    EXPECT_EQ(countListAttributeDescriptor(list), 3);

    EXPECT_EQ(appendListAttributeDescriptor(nullptr, "n", "t", "c", "d", nullptr, nullptr, nullptr,
                                            nullptr, 0),
              20);
    EXPECT_EQ(appendListAttributeDescriptor(&list, nullptr, "t", "c", "d", nullptr, nullptr,
                                            nullptr, nullptr, 0),
              20);
    EXPECT_EQ(appendListAttributeDescriptor(&list, "n", nullptr, "c", "d", nullptr, nullptr,
                                            nullptr, nullptr, 0),
              20);
    EXPECT_EQ(appendListAttributeDescriptor(&list, "n", "t", nullptr, "d", nullptr, nullptr,
                                            nullptr, nullptr, 0),
              20);
    EXPECT_EQ(appendListAttributeDescriptor(&list, "n", "t", "c", nullptr, nullptr, nullptr,
                                            nullptr, nullptr, 0),
              20);

    for (int position : {0, 4}) {
        EXPECT_EQ(deleteListAttributeDescriptor(&list, position), 0);
        EXPECT_EQ(countListAttributeDescriptor(list), 3);
    }
    EXPECT_EQ(deleteListAttributeDescriptor(&list, 1), 0);
    EXPECT_EQ(list->pAttributeDescriptor->attributeName, "second");
    // A node without a descriptor is released with the rest.
    list->next->next = new ListAttributeDescriptor{nullptr, nullptr};
    EXPECT_EQ(freeListAttributeDescriptor(&list), 0);
}

TEST(Records, MandatoryCheckFollowsTheFirstDescriptorOfTheName) {
    ListAttributeDescriptor* list = nullptr;
    appendDescriptor(&list, "opt", "Optional");
    appendDescriptor(&list, "man", "Mandatory");
    appendDescriptor(&list, "opt", "Mandatory");
    appendDescriptor(&list, "doc", "OPTIONAL");
    EXPECT_EQ(checkAttributeMandatory("opt", list), 0);
    EXPECT_EQ(checkAttributeMandatory("man", list), 1);
    EXPECT_EQ(checkAttributeMandatory("doc", list), 1);
    EXPECT_EQ(checkAttributeMandatory("OPT", list), 2);
    EXPECT_EQ(checkAttributeMandatory("absent", list), 2);
    EXPECT_EQ(checkAttributeMandatory("opt", nullptr), 75);
    freeListAttributeDescriptor(&list);
}

TEST(Records, DescriptorPrintersAndSetters) {
    AttributeDescriptor* descriptor = newAttributeDescriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(setAttributeDescriptor(descriptor, "n", "INTEGER", nullptr, nullptr), 0);
    EXPECT_EQ(descriptor->attributeClass, "<null>");
    EXPECT_EQ(descriptor->derivedType, "INTEGER");
    EXPECT_EQ(setAttributeDescriptor(nullptr, "n", "t", "c", "d"), 20);
    testing::internal::CaptureStdout();
    EXPECT_EQ(printAttributeDescriptor(descriptor), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nAttribute Name = n\nAttribute Type = INTEGER\nAttribute description = "
              "<null>\nAttribute derived type = INTEGER");
    EXPECT_EQ(freeAttributeDescriptor(descriptor), 0);
    EXPECT_EQ(freeAttributeDescriptor(nullptr), 20);

    ListAttributeDescriptor* list = nullptr;
    appendListAttributeDescriptor(&list, "a", "UTF8_ARRAY", "Optional", "IPV4ADDR", nullptr,
                                  nullptr, nullptr, nullptr, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(printListAttributeDescriptor(list), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\nDisplaying Record 1\nAttribute Name \t= a\nAttribute Type \t= UTF8_ARRAY"
              "\nAttribute Class = Optional\nAttribute derived Type = IPV4ADDR");
    EXPECT_EQ(printListAttributeDescriptor(nullptr), 75);
    freeListAttributeDescriptor(&list);
}

TEST(Records, LentListSurvivesTheTemporaryRecord) {
    FNFData* data = newFNFData();
    appendDescriptor(&data->attributeList_, "a", "Mandatory");
    appendDescriptor(&data->attributeList_, "b", "Optional");
    FNFType* temporary = newFNFType();
    ASSERT_EQ(setFNFType(temporary, "T", data->attributeList_), 0);
    // Walking the lent list through the record's own field leaves that field empty.
    while (temporary->attributeList_ != nullptr) {
        temporary->attributeList_ = temporary->attributeList_->next;
    }
    EXPECT_EQ(freeFNFType(temporary), 0);
    EXPECT_EQ(countListAttributeDescriptor(data->attributeList_), 2);
    EXPECT_EQ(freeFNFData(data), 0);
    EXPECT_EQ(freeFNFType(nullptr), 20);
    EXPECT_EQ(freeFNFData(nullptr), 20);
}

TEST(Records, RecordPrinters) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(printFNFData(nullptr), 20);
    EXPECT_EQ(printXMLFNFData(nullptr), 20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nNULL\n\nNULL\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(printListString(nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nLinked List is pointing to NULL !!!");
    ListString* strings = nullptr;
    appendListString(&strings, "x");
    testing::internal::CaptureStdout();
    EXPECT_EQ(printListString(strings), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    freeListString(&strings);

    FNFData* data = newFNFData();
    data->typeName_ = "T";
    appendDescriptor(&data->attributeList_, "a", "Mandatory");
    appendListIPDRData(&data->dataList_, IPDRValueArgument(4), INTEGER);
    IPDRRecord* record = newIPDRRecord();
    record->descriptorID_ = 7;
    std::swap(record->fnfData_, data);
    freeFNFData(data);
    testing::internal::CaptureStdout();
    EXPECT_EQ(printIPDRRecord(record), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\npIPDRRecord->descriptorID_ = 7\nFNFData->typeName_ = T"
              "\n\nDisplaying Record 1\nAttribute Name \t= a\nAttribute Type \t= INTEGER"
              "\nAttribute Class = Mandatory\nAttribute derived Type = INTEGER"
              "\n\nDisplaying Record 1\nIPDRLong_ \t= 4");
    EXPECT_EQ(freeIPDRRecord(record), 0);

    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "a.xsd");
    ListSchemaNameSpace* spaces = newSchemaNameSpace();
    ASSERT_NE(spaces, nullptr);
    EXPECT_EQ(spaces->text, "");
    EXPECT_EQ(spaces->next, nullptr);
    spaces->text = "http://x";
    testing::internal::CaptureStdout();
    printListServiceDefinitionURI(uris);
    printListSchemaNameSpace(spaces);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\nDisplaying Record 1\nService Definition URI\t= a.xsd"
              "\n\nDisplaying Record 1\nSchema NameSpace\t= http://x");
    EXPECT_EQ(printListServiceDefinitionURI(nullptr), 75);
    EXPECT_EQ(printListSchemaNameSpace(nullptr), 75);
    freeListServiceDefinitionURI(&uris);
    freeListSchemaNameSpace(&spaces);
}

TEST(Records, StreamElementsMakeTheMemberOfTheirDiscriminator) {
    IPDRStreamElement* end = newIPDRStreamElement(3);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->descriminator_, 0);
    EXPECT_EQ(end->body_->kind_, 3);
    EXPECT_EQ(end->body_->member_.pDocEnd->count, 0);
    EXPECT_EQ(end->body_->member_.pDocEnd->endTime, 0);
    end->descriminator_ = 3;
    end->body_->member_.pDocEnd->count = 2;
    end->body_->member_.pDocEnd->endTime = 1700000000123LL;
    testing::internal::CaptureStdout();
    printIPDRStreamElement(end);
    printDocEnd(end->body_->member_.pDocEnd);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nIPDRStreamElement->descriminator_ = 3\n Count = 2\n End Time = 1700000000123"
              "\nDocEnd->endTime = 1700000000123\nDocEnd->count = 2");
    EXPECT_EQ(freeIPDRStreamElement(end), 0);

    IPDRStreamElement* other = newIPDRStreamElement(4);
    EXPECT_EQ(other->body_->kind_, 0);
    EXPECT_EQ(other->body_->member_.pDocEnd, nullptr);
    EXPECT_EQ(freeIPDRStreamElement(other), 0);

    for (int discriminator : {1, 2}) {
        IPDRStreamElement* element = newIPDRStreamElement(discriminator);
        EXPECT_EQ(element->body_->kind_, discriminator);
        EXPECT_NE(element->body_->member_.pRecordDescriptor, nullptr);
        EXPECT_EQ(freeIPDRStreamElement(element), 0);
    }
    IPDRStreamElementBody* body = newIPDRStreamElementBody(1);
    ListAttributeDescriptor* attributes = nullptr;
    appendDescriptor(&attributes, "a", "Mandatory");
    EXPECT_EQ(setRecordDescriptor(body->member_.pRecordDescriptor, 5, nullptr, attributes, nullptr),
              0);
    testing::internal::CaptureStdout();
    printIPDRStreamElementBody(body);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\npRecordDescriptor->descriptorID_ = 5\npRecordDescriptor->typeName_ = <null>"
              "\n\nDisplaying Record 1\nAttribute Name \t= a\nAttribute Type \t= INTEGER"
              "\nAttribute Class = Mandatory\nAttribute derived Type = INTEGER");
    EXPECT_EQ(freeIPDRStreamElementBody(body), 0);
    EXPECT_EQ(freeIPDRStreamElement(nullptr), 20);
    EXPECT_EQ(freeDocEnd(nullptr), 20);
}

TEST(Records, HeaderOwnsItsListsButNotTheSchemaNameSpaces) {
    IPDRHeader* header = newIPDRHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->ipdrRecorderInfo.has_value());
    EXPECT_FALSE(header->docId.has_value());
    ListNameSpaceInfo* spaces = nullptr;
    appendListNameSpaceInfo(&spaces, "ipdr", "http://www.ipdr.org/namespaces/ipdr");
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "VoIP.xsd");
    ASSERT_EQ(setIPDRHeader(header, 3, "onu", 1000, "http://d", nullptr, spaces, uris), 0);
    EXPECT_EQ(*header->docId, "<null>");
    EXPECT_EQ(header->minorVersion, 0);
    ListSchemaNameSpace* kept = nullptr;
    appendListSchemaNameSpace(&kept, "http://kept");
    header->schemaNameSpace = kept;
    testing::internal::CaptureStdout();
    printIPDRHeader(header);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nIPDRHeader->majorVersion = 3\nIPDRHeader->minorVersion = 0"
              "\nIPDRHeader->ipdrRecorderInfo = onu\nIPDRHeader->startTime = 1000"
              "\nIPDRHeader->defaultNameSpaceURI = http://d"
              "\n\nDisplaying Record 1\nNameSpaceInfo URI \t= http://www.ipdr.org/namespaces/ipdr"
              "\nNameSpaceInfo ID \t= ipdr"
              "\n\nDisplaying Record 1\nService Definition URI\t= VoIP.xsd"
              "\nIPDRHeader->docId = <null>");
    EXPECT_EQ(freeIPDRHeader(header), 0);
    EXPECT_EQ(kept->text, "http://kept");
    freeListSchemaNameSpace(&kept);
    EXPECT_EQ(freeIPDRHeader(nullptr), 20);

    NameSpaceInfo* info = newNameSpaceInfo();
    EXPECT_EQ(setNameSpaceInfo(info, "http://u", nullptr), 0);
    testing::internal::CaptureStdout();
    printNameSpaceInfo(info);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nNameSpaceInfo URI = http://u\nNameSpaceInfo ID = <null>");
    EXPECT_EQ(clearNameSpaceInfo(info), 0);
    EXPECT_EQ(info->URI, "");
    delete info;
}

TEST(Records, ParsedRecordsAreCopiedAndPoppedWhole) {
    ListAttributeDescriptor* attributes = nullptr;
    appendDescriptor(&attributes, "a", "OPTIONAL");
    appendDescriptor(&attributes, "b", "OPTIONAL");
    appendDescriptor(&attributes, "c", "OPTIONAL");
    IPDRDataNode* values = nullptr;
    appendListIPDRData(&values, const_cast<char*>("text"), UTF8_ARRAY);
    appendListIPDRData(&values, IPDRValueArgument(-2), BYTE);
    ArrayElementNode* elements = nullptr;
    appendListArrayElement(&elements, const_cast<char*>("e"), UTF8_ARRAY);
    appendListIPDRDataArray(&values, elements, 1, ARRAY);

    ListXMLFNFData* records = nullptr;
    EXPECT_EQ(appendListXMLFNFData(&records, "T", nullptr, values), 20);
    EXPECT_EQ(appendListXMLFNFData(&records, "T", attributes, nullptr), 20);
    ASSERT_EQ(appendListXMLFNFData(&records, "first", attributes, values), 0);
    freeListIPDRData(&values);  // the element list now belongs to the parsed record
    IPDRDataNode* second = nullptr;
    appendListIPDRData(&second, const_cast<char*>("2"), UTF8_ARRAY);
    ASSERT_EQ(appendListXMLFNFData(&records, "second", attributes, second), 0);
    ASSERT_EQ(addListXMLFNFData(&records, "zeroth", attributes, second), 0);
    freeListIPDRData(&second);
    freeListAttributeDescriptor(&attributes);

    EXPECT_EQ(countListXMLFNFData(records), 3);
    const XMLFNFData* first = records->next->pXMLFNFData;
    EXPECT_EQ(first->typeName_, "first");
    EXPECT_EQ(countListAttributeDescriptor(first->attributeList_), 3);
    EXPECT_EQ(first->definitionList_, nullptr);
    // Every value, BYTE included, stays paired with its descriptor.
    ASSERT_EQ(countListIPDRData(first->dataList_), 3);
    EXPECT_STREQ(first->dataList_->value_.IPDRUTF8Array_, "text");
    EXPECT_EQ(first->dataList_->next->typeCode_, BYTE);
    EXPECT_EQ(first->dataList_->next->value_.IPDRLong_, -2);
    EXPECT_EQ(first->dataList_->next->next->arrayElements_, elements);

    testing::internal::CaptureStdout();
    EXPECT_EQ(printListXMLFNFData(records), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("\n\nDisplaying Record 1\npXMLFNFData->typeName \t= zeroth", 0), 0u);
    EXPECT_EQ(printListXMLFNFData(nullptr), 75);

    EXPECT_EQ(popListXMLFNFData(&records), 0);
    EXPECT_EQ(records->pXMLFNFData->typeName_, "first");
    EXPECT_EQ(freeListXMLFNFData(&records), 0);
    ListXMLFNFData* empty = nullptr;
    EXPECT_EQ(popListXMLFNFData(&empty), 75);
    EXPECT_EQ(popListXMLFNFData(nullptr), 20);
}

}  // namespace
