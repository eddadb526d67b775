// Typed values: value lists, arrays, structures, their ownership and their printers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ipdr/values.h"

namespace {

// Integer types up to 32 bits travel inside the pointer argument itself, while the 64-bit,
// floating-point and text types pass the address of their value. A wrapped 0 is the null pointer,
// which matters wherever null also ends a list.
void* arg(int64_t value) {
    return IPDRValueArgument(value);
}

// A value list released with the element and instance lists it refers to.
struct ValueList {
    // Tests that build shared lists by hand and free them themselves keep a bare pointer instead
    // of this holder, since its destructor would free those lists a second time.
    IPDRDataNode* head = nullptr;
    // freeListIPDRData leaves element and instance lists alone, so they are released first, while
    // the nodes that point to them still exist. Two nodes of one list must not refer to the same
    // element or instance list, or it would be freed twice.
    ~ValueList() {
        for (IPDRDataNode* node = head; node != nullptr; node = node->next) {
            if (node->typeCode_ == ARRAY && node->arrayElements_) {
                freeListArrayElement(node->arrayElements_);
            }
            // A structure value may have no instance list, and the free functions answer null with
            // 20, so null is skipped here.
            if (node->typeCode_ == STRUCTURE && node->structureArray_) {
                freeListStructureArray(node->structureArray_);
            }
        }
        freeListIPDRData(&head);
    }
};

// A failed EXPECT does not return, so the capture is ended on that path too. An early exit between
// the two calls would leave stdout captured and break the next capture.
std::string printed(IPDRDataNode* list) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(printListIPDRData(list), 0);
    return testing::internal::GetCapturedStdout();
}

TEST(Values, AppendsLinkAtTheTailAndCount) {
    ValueList list;
    EXPECT_EQ(countListIPDRData(list.head), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, arg(1), INTEGER), 0);
    IPDRDataNode* first = list.head;
    ASSERT_EQ(appendListIPDRData(&list.head, arg(2), INTEGER), 0);
    // addListIPDRData puts its node in front, so the list now reads 0, 1, 2. The null pointer made
    // by arg(0) is a valid INTEGER here, not a missing value.
    ASSERT_EQ(addListIPDRData(&list.head, arg(0), INTEGER), 0);
    EXPECT_EQ(list.head->next, first);
    EXPECT_EQ(countListIPDRData(list.head), 3);
    EXPECT_EQ(list.head->value_.IPDRLong_, 0);
    EXPECT_EQ(first->next->value_.IPDRLong_, 2);
    // 20 is the result these functions give for a missing required argument, here the address of
    // the list head.
    EXPECT_EQ(appendListIPDRData(nullptr, arg(1), INTEGER), 20);
}

TEST(Values, DeleteByPosition) {
    ValueList list;
    for (int i = 1; i <= 3; ++i) appendListIPDRData(&list.head, arg(i), INTEGER);
    // Positions count from 1. With three nodes, 0, -1 and 4 all miss, which counts as success and
    // changes nothing.
    for (int position : {0, -1, 4}) {
        EXPECT_EQ(deleteListIPDRData(&list.head, position), 0);
        EXPECT_EQ(countListIPDRData(list.head), 3);
    }
    EXPECT_EQ(deleteListIPDRData(&list.head, 1), 0);
    EXPECT_EQ(list.head->value_.IPDRLong_, 2);
    // Positions are counted afresh after each deletion: the list is now 2, 3, so position 2
    // removes the 3.
    EXPECT_EQ(deleteListIPDRData(&list.head, 2), 0);
    EXPECT_EQ(countListIPDRData(list.head), 1);
    EXPECT_EQ(deleteListIPDRData(nullptr, 1), 20);
}

TEST(Values, EveryScalarTypeIsStoredAsItsConventionSays) {
    ValueList list;
    // The numbers are picked to expose a wrong width or sign: this one does not fit in 32 bits,
    // and 18000000000000000000 exceeds the largest signed 64-bit value. The floating-point values
    // are exact in binary, so their printed digits are certain.
    int64_t hyper = -5000000000LL;
    uint64_t uhyper = 18000000000000000000ULL;
    float single = 1.5f;
    double dbl = -2.25;
    std::string bytes = "bytes";
    std::string utf8 = "h\xC3\xA9llo";
    std::string boolean = "1";
    ASSERT_EQ(appendListIPDRData(&list.head, arg(-7), INTEGER), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, arg(4000000000LL), UNSIGNED_INTEGER), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, &hyper, HYPER), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, &uhyper, UNSIGNED_HYPER), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, &single, FLOAT), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, &dbl, DOUBLE), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, bytes.data(), BYTE_ARRAY), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, utf8.data(), UTF8_ARRAY), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, boolean.data(), BOOLEAN), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, arg(-3), BYTE), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, arg(200), UNSIGNED_BYTE), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, arg(-300), SHORT), 0);
    ASSERT_EQ(appendListIPDRData(&list.head, arg(65535), UNSIGNED_SHORT), 0);
    // The caller's inputs may change at once: the nodes hold copies.
    hyper = single = dbl = 0;
    // The new text has the same length as the old, so it overwrites the characters the library was
    // given; a node that had kept the pointer would print XXXXX.
    bytes.assign("XXXXX");
    boolean.assign("0");

    // Records 10 and 11, the two byte types, print a heading and no value, so their contents are
    // checked on the nodes below.
    EXPECT_EQ(printed(list.head),
              "\n\nDisplaying Record 1\nIPDRLong_ \t= -7"
              "\n\nDisplaying Record 2\nIPDRULong_ \t= 4000000000"
              "\n\nDisplaying Record 3\nIPDRLongLong_ \t= -5000000000"
              "\n\nDisplaying Record 4\nIPDRULongLong_ \t= 18000000000000000000"
              "\n\nDisplaying Record 5\nIPDRFloat_ \t= 1.500000"
              "\n\nDisplaying Record 6\nIPDRDouble_ \t= -2.250000"
              "\n\nDisplaying Record 7\nIPDRByteArray_ \t= bytes"
              "\n\nDisplaying Record 8\nIPDRUTF8Array_ \t= h\xC3\xA9llo"
              "\n\nDisplaying Record 9\nIPDRBoolean_ \t= 1"
              "\n\nDisplaying Record 10"
              "\n\nDisplaying Record 11"
              "\n\nDisplaying Record 12\nIPDRShort_ \t= -300"
              "\n\nDisplaying Record 13\nIPDRUShort_ \t= 65535");
    const IPDRDataNode* node = list.head;
    // Nine steps from the head lead to record 10, the BYTE node.
    for (int i = 0; i < 9; ++i) node = node->next;
    EXPECT_EQ(node->typeCode_, BYTE);
    // A byte has no field of its own in these checks: the signed one is read from the long field,
    // the unsigned one from the unsigned long field.
    EXPECT_EQ(node->value_.IPDRLong_, -3);
    EXPECT_EQ(node->next->value_.IPDRULong_, 200u);
}

TEST(Values, PointerTypesRefuseMissingValuesAndOverlongTexts) {
    ValueList list;
    // The types passed by value are left out, because for them a null pointer is simply the number
    // 0.
    for (int code : {HYPER, UNSIGNED_HYPER, FLOAT, DOUBLE, BYTE_ARRAY, UTF8_ARRAY, BOOLEAN}) {
        EXPECT_EQ(appendListIPDRData(&list.head, nullptr, code), 20) << code;
    }
    // The longest text accepted has 999 characters, which makes 1000 bytes with the terminator;
    // one character more is refused with 66.
    std::string longest(999, 'a');
    std::string tooLong(1000, 'a');
    EXPECT_EQ(appendListIPDRData(&list.head, tooLong.data(), UTF8_ARRAY), 66);
    EXPECT_EQ(appendListIPDRData(&list.head, tooLong.data(), BYTE_ARRAY), 66);
    // Boolean texts have a limit of their own: the four characters of "true" are refused, while
    // the two of "10" are accepted below. The length is what counts here, not the meaning.
    EXPECT_EQ(appendListIPDRData(&list.head, const_cast<char*>("true"), BOOLEAN), 66);
    // A refused append must not leave a half-made node behind, so the head is still null after ten
    // refusals.
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(appendListIPDRData(&list.head, longest.data(), UTF8_ARRAY), 0);
    EXPECT_EQ(std::strlen(list.head->value_.IPDRUTF8Array_), 999u);
    EXPECT_EQ(appendListIPDRData(&list.head, const_cast<char*>("10"), BOOLEAN), 0);
    EXPECT_EQ(countListIPDRData(list.head), 2);

    ArrayElementNode* elements = nullptr;
    EXPECT_EQ(appendListArrayElement(&elements, tooLong.data(), UTF8_ARRAY), 66);
    // The first entry is valid and the second too long, so the failure comes after one element
    // could already have been copied. The whole value must then be dropped: the count stays at 2
    // and the member list stays null.
    void* values[] = {longest.data(), tooLong.data(), nullptr};
    int codes[] = {ARRAY, UTF8_ARRAY};
    EXPECT_EQ(appendListIPDRDataValues(&list.head, values, codes), 66);
    StructureMemberNode* members = nullptr;
    EXPECT_EQ(appendListStructureMember(&members, values, UTF8_ARRAY), 66);
    EXPECT_EQ(elements, nullptr);
    EXPECT_EQ(members, nullptr);
    EXPECT_EQ(countListIPDRData(list.head), 2);
}

TEST(Values, UnknownCodesAppendEmptyNodes) {
    ValueList list;
    EXPECT_EQ(appendListIPDRData(&list.head, arg(5), 0x2E), 0);
    // Each builder accepts just its own kind of code; any other still appends a node and returns
    // 0. The element count of 3 given here is not kept either, as the loop below shows.
    EXPECT_EQ(appendListIPDRDataArray(&list.head, nullptr, 3, INTEGER), 0);
    EXPECT_EQ(appendListIPDRDataStructure(&list.head, nullptr, ARRAY), 0);
    int codes[] = {STRUCTURE, INTEGER};
    void* values[] = {arg(1), nullptr};
    EXPECT_EQ(appendListIPDRDataValues(&list.head, values, codes), 0);
    EXPECT_EQ(countListIPDRData(list.head), 4);
    for (IPDRDataNode* node = list.head; node != nullptr; node = node->next) {
        // Type code 0 marks the empty node, and it also makes the ValueList destructor pass over
        // it.
        EXPECT_EQ(node->typeCode_, 0);
        EXPECT_EQ(node->value_.IPDRLongLong_, 0);
        EXPECT_EQ(node->noOfElements_, 0);
        EXPECT_EQ(node->arrayElements_, nullptr);
    }
    ArrayElementNode* elements = nullptr;
    EXPECT_EQ(appendListArrayElement(&elements, arg(1), 0x20), 0);
    EXPECT_EQ(elements->typeCode_, 0);
    freeListArrayElement(elements);
}

TEST(Values, ArraysFromValueArraysEndAtTheFirstNullEntry) {
    ValueList list;
    // The first code gives the kind of value and the second the type of its elements.
    int codes[] = {ARRAY, INTEGER};
    void* values[] = {arg(5), arg(7), nullptr};
    ASSERT_EQ(appendListIPDRDataValues(&list.head, values, codes), 0);
    // arg(0) is a null pointer and so ends the array: of 5, 0, 7 just the 5 is stored, giving a
    // count of 1. A zero of a by-value type cannot be passed this way.
    void* withZero[] = {arg(5), arg(0), arg(7), nullptr};
    ASSERT_EQ(appendListIPDRDataValues(&list.head, withZero, codes), 0);
    const IPDRDataNode* node = list.head;
    EXPECT_EQ(node->typeCode_, ARRAY);
    EXPECT_EQ(node->noOfElements_, 2);
    ASSERT_NE(node->arrayElements_, nullptr);
    EXPECT_EQ(node->arrayElements_->typeCode_, INTEGER);
    EXPECT_EQ(node->arrayElements_->value_.IPDRLong_, 5);
    EXPECT_EQ(node->arrayElements_->next->value_.IPDRLong_, 7);
    EXPECT_EQ(node->arrayElements_->next->next, nullptr);
    EXPECT_EQ(node->next->noOfElements_, 1);
    EXPECT_EQ(node->next->arrayElements_->next, nullptr);
    // A scalar code takes the first entry.
    int scalar[] = {UNSIGNED_INTEGER, 0};
    ASSERT_EQ(appendListIPDRDataValues(&list.head, values, scalar), 0);
    EXPECT_EQ(node->next->next->value_.IPDRULong_, 5u);
    EXPECT_EQ(appendListIPDRDataValues(&list.head, nullptr, codes), 20);
}

TEST(Values, StructureValuesCopyMembersAndCountInstances) {
    // Two instances of a structure with an INTEGER and a two-valued UTF8_ARRAY member.
    std::string a = "a";
    std::string b = "b";
    // The third entry stays null and ends the array of instances.
    StructureNode* instances[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        StructureMemberNode* members = nullptr;
        void* number[] = {arg(10 + i), nullptr};
        void* texts[] = {a.data(), b.data(), nullptr};
        ASSERT_EQ(appendListStructureMember(&members, number, INTEGER), 0);
        ASSERT_EQ(appendListStructureMember(&members, texts, UTF8_ARRAY), 0);
        ASSERT_EQ(appendListStructure(&instances[i], members, STRUCTURE), 0);
        // Members are copied into the instance, so the caller still owns this list and must free
        // it in each round.
        freeListStructureMember(members);  // the instance holds its own copies
    }
    // The source text changes after the copies were made; the check for "a" further down would see
    // "z" if a member had kept the pointer.
    a.assign("z");
    ValueList list;
    ASSERT_EQ(appendListIPDRDataStructureArray(&list.head, instances, STRUCTURE), 0);
    // The value list made its own copies of the instances, so the originals can go before anything
    // is read back.
    freeListStructure(instances[0]);
    freeListStructure(instances[1]);

    const IPDRDataNode* value = list.head;
    ASSERT_EQ(value->typeCode_, STRUCTURE);
    const StructureArrayNode* first = value->structureArray_;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    // The first holder carries the total number of instances and the later ones 0, so the count
    // must be read from the head.
    EXPECT_EQ(first->noOfStructures_, 2);
    EXPECT_EQ(first->next->noOfStructures_, 0);
    EXPECT_EQ(first->next->next, nullptr);
    const StructureNode* second = first->next->structures_;
    EXPECT_EQ(second->typeCode_, STRUCTURE);
    const StructureMemberNode* number = second->members_;
    EXPECT_EQ(number->typeCode_, INTEGER);
    EXPECT_EQ(number->noOfElements_, 1);
    // The second instance was built with i = 1, so its number is 10 + 1 = 11.
    EXPECT_EQ(number->arrayElements_->value_.IPDRLong_, 11);
    const StructureMemberNode* texts = number->next;
    EXPECT_EQ(texts->noOfElements_, 2);
    EXPECT_STREQ(texts->arrayElements_->value_.IPDRUTF8Array_, "a");
    EXPECT_STREQ(texts->arrayElements_->next->value_.IPDRUTF8Array_, "b");

    // An instance array without an instance gives a structure value without one.
    StructureNode* none[] = {nullptr};
    ASSERT_EQ(appendListIPDRDataStructureArray(&list.head, none, STRUCTURE), 0);
    EXPECT_EQ(value->next->typeCode_, STRUCTURE);
    EXPECT_EQ(value->next->structureArray_, nullptr);
    EXPECT_EQ(appendListIPDRDataStructureArray(&list.head, nullptr, STRUCTURE), 20);
}

TEST(Values, ArrayAndStructureNodesShareTheListsTheyAreGiven) {
    ArrayElementNode* elements = nullptr;
    appendListArrayElement(&elements, arg(1), INTEGER);
    appendListArrayElement(&elements, const_cast<char*>("0"), BOOLEAN);
    StructureArrayNode* holders = nullptr;
    StructureNode* instance = nullptr;
    // A structure without members is valid: null is accepted as the member list here, unlike a
    // null list address.
    ASSERT_EQ(appendListStructure(&instance, nullptr, STRUCTURE), 0);
    ASSERT_EQ(appendListStructureArray(&holders, instance, STRUCTURE), 0);
    IPDRDataNode* list = nullptr;
    ASSERT_EQ(appendListIPDRDataArray(&list, elements, 2, ARRAY), 0);
    ASSERT_EQ(appendListIPDRDataStructure(&list, holders, STRUCTURE), 0);
    // Comparing the pointers proves that these two calls store the list itself, unlike the calls
    // that build from value arrays and copy. The caller therefore keeps ownership and must outlive
    // the node's use of it.
    EXPECT_EQ(list->arrayElements_, elements);
    EXPECT_EQ(list->next->structureArray_, holders);
    // Freeing the value list leaves the shared lists whole (the sanitizer build checks both).
    EXPECT_EQ(freeListIPDRData(&list), 0);
    // Reading the elements after the value list is gone would touch freed memory if that call had
    // released them, and the frees below would then be double frees.
    EXPECT_EQ(elements->next->typeCode_, BOOLEAN);
    EXPECT_STREQ(elements->next->value_.IPDRBoolean_, "0");
    EXPECT_EQ(freeListArrayElement(elements), 0);
    EXPECT_EQ(freeListStructureArray(holders), 0);
    // The instance is freed apart from its holder, because appendListStructureArray gave the
    // holder a copy.
    EXPECT_EQ(freeListStructure(instance), 0);
    EXPECT_EQ(freeListArrayElement(nullptr), 20);
    EXPECT_EQ(freeListStructureMember(nullptr), 20);
    EXPECT_EQ(freeListStructure(nullptr), 20);
    EXPECT_EQ(freeListStructureArray(nullptr), 20);
    EXPECT_EQ(freeListIPDRData(nullptr), 20);
}

TEST(Values, HoldersSharingOneInstanceListReleaseEachInstanceOnce) {
    StructureNode* instances = nullptr;
    appendListStructure(&instances, nullptr, STRUCTURE);
    appendListStructure(&instances, nullptr, STRUCTURE);
    // The holders are built by hand so that both point into one linked list: the first at its
    // head, the second at its second node. Releasing the whole rest of the list from each holder
    // would free that second node twice.
    auto* second = new StructureArrayNode{0, instances->next, nullptr};
    auto* first = new StructureArrayNode{2, instances, second};
    // This one call releases holders and instances alike, so nothing is freed afterwards.
    EXPECT_EQ(freeListStructureArray(first), 0);
}

TEST(Values, MemberAndElementCopiesOwnTheirTexts) {
    ArrayElementNode* source = nullptr;
    appendListArrayElement(&source, const_cast<char*>("text"), BYTE_ARRAY);
    double d = 3.5;
    appendListArrayElement(&source, &d, DOUBLE);
    // The member lives on the stack and merely borrows the source list, so it must not go to
    // freeListStructureMember.
    StructureMemberNode member{BYTE_ARRAY, 2, source, nullptr};
    StructureMemberNode* copies = nullptr;
    ASSERT_EQ(appendListStructureMemberCopy(&copies, &member), 0);
    // The source goes first, so the checks below read text and number from the copy's own memory.
    freeListArrayElement(source);
    EXPECT_EQ(copies->noOfElements_, 2);
    EXPECT_STREQ(copies->arrayElements_->value_.IPDRByteArray_, "text");
    EXPECT_EQ(copies->arrayElements_->next->value_.IPDRDouble_, 3.5);
    EXPECT_EQ(appendListStructureMemberCopy(&copies, nullptr), 20);
    IPDRValue noText{};
    ArrayElementNode* elements = nullptr;
    // A text type whose value holds no text is refused with 20, like a null argument, whereas an
    // unknown code gives an empty element and 0.
    EXPECT_EQ(appendListArrayElementCopy(&elements, noText, UTF8_ARRAY), 20);
    EXPECT_EQ(appendListArrayElementCopy(&elements, noText, 0x99), 0);
    EXPECT_EQ(elements->typeCode_, 0);
    freeListArrayElement(elements);
    freeListStructureMember(copies);
}

TEST(Values, FreeStandingValues) {
    // The loop relies on the scalar codes being consecutive from INTEGER to UNSIGNED_SHORT.
    for (int code = INTEGER; code <= UNSIGNED_SHORT; ++code) {
        IPDRData* data = newIPDRData(code);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->typeCode_, code);
        if (code == BYTE_ARRAY || code == UTF8_ARRAY || code == BOOLEAN) {
            // Full-size scratch buffers, empty.
            const size_t size = code == BOOLEAN ? 3 : 1000;
            // BYTE_ARRAY is reached through the UTF-8 field too, which works because both fields
            // share their storage.
            char* buffer =
                code == BOOLEAN ? data->value_.IPDRBoolean_ : data->value_.IPDRUTF8Array_;
            EXPECT_STREQ(buffer, "");
            // Filling size - 1 bytes, 999 or 2, writes the longest text that fits and leaves the
            // last byte for the terminator. A smaller buffer would be overrun, which a sanitizer
            // build reports.
            std::memset(buffer, 'x', size - 1);
        }
        EXPECT_EQ(freeIPDRData(data), 0);
    }
    // ARRAY is not a scalar code, so the result is an empty value with code 0 rather than null,
    // and it still has to be freed.
    IPDRData* unknown = newIPDRData(ARRAY);
    EXPECT_EQ(unknown->typeCode_, 0);
    EXPECT_EQ(freeIPDRData(unknown), 0);
    EXPECT_EQ(freeIPDRData(nullptr), 20);
    EXPECT_EQ(printIPDRData(nullptr), 20);
}

TEST(Values, FreeStandingPrinter) {
    struct Case {
        int code;
        const char* expected;
    };
    // The expected strings are exact, down to the leading newline and the missing trailing one.
    // Several labels differ from those of the list printer, for example IPDR_ULONG here against
    // IPDRULong_ there, so the two printers cannot share expectations.
    const Case cases[] = {
        {INTEGER, "\nIPDRDATA_LONG = -4"},      {UNSIGNED_INTEGER, "\nIPDR_ULONG = 4"},
        {HYPER, "\nIPDR_LONGLONG = 12.000000"}, {UNSIGNED_HYPER, ""},
        {FLOAT, "\nIPDR_FLOAT = 0.500000"},     {DOUBLE, "\nIPDR_DOUBLE = 0.250000"},
        {BYTE_ARRAY, "\nIPDR_BYTEARRAY = ab"},  {UTF8_ARRAY, "\nIPDR_UTF8ARRAY = ab"},
        {BOOLEAN, "\nIPDR_BOOLEAN = 1"},        {BYTE, ""},
        {SHORT, "\nIPDRShort_ \t= -4"},         {UNSIGNED_SHORT, "\nIPDRUShort_ \t= 4"},
    };
    for (const Case& c : cases) {
        IPDRData* data = newIPDRData(c.code);
        switch (c.code) {
            case HYPER:
                data->value_.IPDRLongLong_ = 12;
                break;
            case FLOAT:
                data->value_.IPDRFloat_ = 0.5f;
                break;
            case DOUBLE:
                data->value_.IPDRDouble_ = 0.25;
                break;
            case BYTE_ARRAY:
            case UTF8_ARRAY:
                std::strcpy(data->value_.IPDRUTF8Array_, "ab");
                break;
            case BOOLEAN:
                std::strcpy(data->value_.IPDRBoolean_, "1");
                break;
            case INTEGER:
            case SHORT:
                data->value_.IPDRLong_ = -4;
                break;
            // This covers the remaining unsigned types and BYTE. For UNSIGNED_HYPER and BYTE the
            // value does not matter, as the printer writes nothing for them.
            default:
                data->value_.IPDRULong_ = 4;
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(printIPDRData(data), 0);
        // The code is added to the message because the loop would otherwise not tell which case
        // failed.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.code;
        freeIPDRData(data);
    }
}

}  // namespace
