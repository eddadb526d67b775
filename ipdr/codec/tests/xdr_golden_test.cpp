// Golden bytes of the XDR encoding in IPDR 3.1 and 3.5: header, record descriptors (scalar,
// array, structure, array of structures), record values and document end.
#include <gtest/gtest.h>

#include <chrono>

#include <string>

#include "ipdr/xdr.h"
#include "xdr_test_support.h"

using namespace ipdr::testing;

namespace {

// The dashes carry no data: with them dropped, the 32 hex digits are the sixteen bytes of
// kDocIdBytes in the same order, so the two constants must be changed together.
const char* kGoldenDocId = "00112233-4455-6677-8899-aabbccddeeff";
const Bytes kDocIdBytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                           0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// The flag passed on is true just for 3.1, which pads text with zero bytes. RecordValues spells
// the difference out by hand: "abc" is the count 3, three letters and one zero byte in 3.1, and
// ends after the letters in 3.5.
Bytes text(const std::string& t, const std::string& version) {
    return countedText(t, version == "3.1");
}

// The parameter is the IPDR version, so every test below runs once for "3.1" and once for "3.5"
// and has to build its expected bytes for both.
class XdrGolden : public ::testing::TestWithParam<const char*> {
  protected:
    // Returned as std::string so that version() == "3.1" compares characters; on the raw const
    // char* parameter it would compare addresses.
    std::string version() const { return GetParam(); }
};

// Descriptors of a record type with one structure attribute S of type T (x INTEGER, y array
// of 3 UTF8_ARRAY); `arraySize` 0 for one structure.
struct StructureRecord {
    // Owned by this struct and freed in the destructor. A test that lends the record's lists to
    // another object has to detach them from that object before freeing it.
    FNFData* record = newFNFData();
    explicit StructureRecord(int arraySize) {
        record->typeName_ = "R";
        // The text arguments after the list are name, attribute type, class, derived type and
        // schema type. The schema type "ipdr:T" is what ties S to the definition T below, once its
        // prefix is dropped.
        appendListAttributeDescriptor(&record->attributeList_, "S", "UTF8_ARRAY", "Optional",
                                      "UTF8_ARRAY", "ipdr:T", nullptr, nullptr, nullptr, arraySize);
        // Three parallel lists: the entry at one position describes one member. The first is x
        // (Mandatory, size 0), the second y (Optional, size 3), so an append to one list needs a
        // matching append to the others.
        ListString* names = nullptr;
        ListString* classes = nullptr;
        ListString* sizes = nullptr;
        appendListString(&names, "x");
        appendListString(&names, "y");
        appendListString(&classes, "Mandatory");
        appendListString(&classes, "Optional");
        appendListString(&sizes, "0");
        appendListString(&sizes, "3");
        // T goes in first, then x, then y. Later tests reach them by position (the head of
        // definitionList_ is T, next is x, next->next is y), so this order must stay.
        appendListAttributeDescriptor(&record->definitionList_, "T", "UTF8_ARRAY", "", "UTF8_ARRAY",
                                      "STRUCTURE", names, classes, sizes, 0);
        // Freed while the record lives on, so the descriptor of T must hold member lists of its
        // own by now.
        freeListString(&names);
        freeListString(&classes);
        freeListString(&sizes);
        appendListAttributeDescriptor(&record->definitionList_, "x", "INTEGER", "Mandatory",
                                      "INTEGER", "int", nullptr, nullptr, nullptr, 0);
        appendListAttributeDescriptor(&record->definitionList_, "y", "UTF8_ARRAY", "Optional",
                                      "UTF8_ARRAY", "string", nullptr, nullptr, nullptr, 3);
    }
    ~StructureRecord() { freeFNFData(record); }
};

Bytes structureDescriptorBytes(const std::string& version, bool array) {
    // The type word is made of flags: 0x80000000 marks a structure and 0x40000000 an array,
    // together 0xC0000000. The member count 2 comes next, and an array's size of 4 comes after
    // that count, not before it.
    Bytes out = cat({text("S", version), beInt(array ? 0xC0000000u : 0x80000000u), beInt(2)});
    if (array) out = cat({out, beInt(4)});
    // A member is written with its full type code in both versions: x is 0x21 even in 3.1, where a
    // scalar attribute outside a structure shrinks to 0x01. The array y is 0x40000000 plus 0x28,
    // followed by its size 3.
    return cat(
        {out, text("x", version), beInt(0x21), text("y", version), beInt(0x40000028), beInt(3)});
}

// Positions count from 1. Past the end the result is null: on a list of one, position 2 steps once
// to null and stops, which lets a test check the length of a list.
AttributeDescriptor* attributeAt(ListAttributeDescriptor* list, int position) {
    for (int k = 1; list != nullptr && k < position; ++k) list = list->next;
    return list != nullptr ? list->pAttributeDescriptor : nullptr;
}

// Puts a comma after each entry, the last one too, so x and y give "x,y," and an empty list gives
// an empty string.
std::string listText(const ListString* list) {
    std::string out;
    for (; list != nullptr; list = list->next) out += list->text + ",";
    return out;
}

}  // namespace

TEST_P(XdrGolden, HeaderThroughTheDocumentApi) {
    ContextPtr context = scratchWriter(version());
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "s");
    int code = 0;
    // The writer takes 28800000 ms (eight hours) off the start time, so this value comes out as
    // eight zero bytes. HeaderWithTwentyNamespaces passes 0 and gets the negative counterpart.
    ASSERT_EQ(writeHeader(context.get(), 28800000, "ab", "u", nullptr, uris, kGoldenDocId, nullptr,
                          &code),
              0)
        << code;
    EXPECT_EQ(context->DocState, WRITEABLE);
    ASSERT_NE(uris, nullptr);  // the lent list stays with the caller, whole
    EXPECT_EQ(uris->text, "s");
    freeListServiceDefinitionURI(&uris);

    // The order on the wire is version number (3 for 3.1, 4 for 3.5), recorder info, start time,
    // default namespace, count of further namespaces (0), count of service definitions (1) with
    // their text, then the length and bytes of the document id.
    Bytes expected = cat({beInt(version() == "3.1" ? 3 : 4), text("ab", version()), Bytes(8, 0),
                          text("u", version()), beInt(0), beInt(1), text("s", version()), beInt(16),
                          kDocIdBytes, beInt(0xFFFFFFFF)});
    EXPECT_EQ(writtenBytes(context.get()), expected);

    // And it reads back into the same fields.
    ContextPtr reader = scratchReader(expected, "");
    IPDRHeader* header = newIPDRHeader();
    ASSERT_EQ(readHeader(reader.get(), header, &code), 0) << code;
    // The reader was not told which version is under test, so this value has to come from the
    // bytes of the header.
    EXPECT_EQ(reader->version, version());
    EXPECT_EQ(header->ipdrRecorderInfo.value_or(""), "ab");
    // The eight hours are not added back on reading: 28800000 went in, zero bytes were written,
    // and 0 comes out.
    EXPECT_EQ(header->startTime, 0);
    EXPECT_EQ(header->defaultNameSpaceURI, "u");
    ASSERT_NE(header->serviceDefinitionURI, nullptr);
    EXPECT_EQ(header->serviceDefinitionURI->text, "s");
    EXPECT_EQ(header->docId.value_or(""), kGoldenDocId);
    freeIPDRHeader(header);
}

TEST_P(XdrGolden, HeaderWithTwentyNamespaces) {
    ContextPtr context = scratchWriter(version());
    ListNameSpaceInfo* spaces = nullptr;
    for (int k = 0; k < 20; ++k) {
        std::string id = "n" + std::to_string(k);
        appendListNameSpaceInfo(&spaces, id.c_str(), ("urn:" + id).c_str());
    }
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "s");
    int code = 0;
    ASSERT_EQ(writeHeader(context.get(), 0, "", "u", spaces, uris, kGoldenDocId, nullptr, &code),
              0);
    Bytes bytes = writtenBytes(context.get());
    // An empty recorder info is a bare count of 0, without padding in either version. Start time 0
    // becomes -28800000, a 64-bit two's complement number sent high half first: 0xFFFFFFFF, then
    // 0xFE488C00.
    Bytes expected =
        cat({beInt(version() == "3.1" ? 3 : 4), beInt(0),
             beInt(static_cast<uint32_t>(-28800000LL >> 32)),
             beInt(static_cast<uint32_t>(-28800000LL)), text("u", version()), beInt(20)});
    for (int k = 0; k < 20; ++k) {
        std::string id = "n" + std::to_string(k);
        // On the wire the URI comes before the id, the reverse of the argument order of
        // appendListNameSpaceInfo. The entries keep the order in which they were appended.
        expected = cat({expected, text("urn:" + id, version()), text(id, version())});
    }
    // Must stop the test when the output is too short, because the next line builds a range of
    // expected.size() bytes and would run past the end of the vector.
    ASSERT_GE(bytes.size(), expected.size());
    // Compares the front part alone, up to the last namespace; the fields after it are pinned down
    // by HeaderThroughTheDocumentApi.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(expected.size())), expected);
    freeListNameSpaceInfo(&spaces);
    freeListServiceDefinitionURI(&uris);
}

TEST_P(XdrGolden, ScalarAndArrayAttributeDescriptors) {
    ContextPtr context = scratchWriter(version());
    ListAttributeDescriptor* list = nullptr;
    appendListAttributeDescriptor(&list, "a", "INTEGER", "Optional", "INTEGER", "int", nullptr,
                                  nullptr, nullptr, 0);
    appendListAttributeDescriptor(&list, "s", "SHORT", "Optional", "SHORT", "short", nullptr,
                                  nullptr, nullptr, 0);
    appendListAttributeDescriptor(&list, "d", "DOUBLE", "Optional", "DOUBLE", "double", nullptr,
                                  nullptr, nullptr, 5);
    int code = 0;
    for (ListAttributeDescriptor* n = list; n != nullptr; n = n->next) {
        ASSERT_EQ(
            writeAttributeDescriptorHelper(context.get(), n->pAttributeDescriptor, nullptr, &code),
            0);
    }
    bool v31 = version() == "3.1";
    // In 3.1 a scalar's code keeps just its low four bits: 0x21 becomes 0x01 and 0x2C becomes
    // 0x0C. An array has the same full code in both versions, 0x40000000 plus 0x26 for DOUBLE, and
    // its size 5 follows.
    Bytes expected =
        cat({text("a", version()), beInt(v31 ? 0x01 : 0x21), text("s", version()),
             beInt(v31 ? 0x0C : 0x2C), text("d", version()), beInt(0x40000026), beInt(5)});
    EXPECT_EQ(writtenBytes(context.get()), expected);

    // Read back: the four-bit codes of 3.1 become full codes again; no size after a scalar.
    ContextPtr reader = scratchReader(expected, version());
    const char* types[] = {"INTEGER", "SHORT", "DOUBLE"};
    const int sizes[] = {0, 0, 5};
    for (int k = 0; k < 3; ++k) {
        AttributeDescriptor* a = newAttributeDescriptor();
        ListAttributeDescriptor* l1 = nullptr;
        ListAttributeDescriptor* l2 = nullptr;
        int32_t typeCode = 0;
        ASSERT_EQ(readAttributeDescriptorHelper(reader.get(), a, &l1, &l2, &typeCode, &code), 0);
        EXPECT_EQ(a->attributeType, types[k]);
        EXPECT_EQ(a->derivedType, types[k]);
        // Class and schema type are not part of the encoding, so "Optional" and "int" are lost and
        // the reader fills in fixed values, "<null>" and "string". WholeDocumentOfTypesABA builds
        // its attributes with these same values.
        EXPECT_EQ(a->attributeClass, "<null>");
        EXPECT_EQ(a->schemaType, "string");
        EXPECT_EQ(a->noOfElements, sizes[k]);
        freeAttributeDescriptor(a);
    }
    // Reads one byte past the end on purpose. The result 0 could also be a real byte, so the
    // failure flag checked next is what proves that nothing was left over.
    EXPECT_EQ(readXDRByte(reader->StreamHandle), 0);
    EXPECT_TRUE(ipdr::detail::xdrReadFailed(reader->StreamHandle));  // all consumed exactly
    freeListAttributeDescriptor(&list);
}

TEST_P(XdrGolden, StructureDescriptorsWriteReadAndWriteAgain) {
    for (int arraySize : {0, 4}) {
        SCOPED_TRACE(arraySize);
        StructureRecord r(arraySize);
        ContextPtr context = scratchWriter(version());
        RecordDescriptor* descriptor = newRecordDescriptor();
        descriptor->descriptorID_ = 1;
        descriptor->typeName_ = "R";
        // Both lists are lent, not handed over: they still belong to r.
        descriptor->attributeList_ = r.record->attributeList_;
        descriptor->definitionList_ = r.record->definitionList_;
        int code = 0;
        ASSERT_EQ(writeRecordDescriptorHelper(context.get(), descriptor, &code), 0) << code;
        // The helper writes the descriptor id, the type name and the attribute count, then the
        // attributes. The element marker that precedes a descriptor in a whole document is not
        // part of its output.
        Bytes expected = cat({beInt(1), text("R", version()), beInt(1),
                              structureDescriptorBytes(version(), arraySize != 0)});
        EXPECT_EQ(writtenBytes(context.get()), expected);
        // The prefix of the schema type was dropped in place.
        EXPECT_EQ(r.record->attributeList_->pAttributeDescriptor->schemaType, "T");
        // Detached before the free, since r's destructor frees these lists as well and they would
        // otherwise be released twice.
        descriptor->attributeList_ = nullptr;
        descriptor->definitionList_ = nullptr;
        freeRecordDescriptor(descriptor);

        ContextPtr reader = scratchReader(expected, version());
        RecordDescriptor* read = newRecordDescriptor();
        ASSERT_EQ(readRecordDescriptorHelper(reader.get(), read, &code), 0) << code;
        EXPECT_EQ(read->descriptorID_, 1);
        EXPECT_EQ(read->typeName_, "R");
        AttributeDescriptor* s = attributeAt(read->attributeList_, 1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(attributeAt(read->attributeList_, 2), nullptr);
        EXPECT_EQ(s->attributeName, "S");
        EXPECT_EQ(s->attributeType, "UTF8_ARRAY");
        EXPECT_EQ(s->attributeClass, "OPTIONAL");
        // The name T is not in the bytes, so the reader makes up a type name from the attribute's
        // own name: S gives "SType".
        EXPECT_EQ(s->schemaType, "SType");
        EXPECT_EQ(s->noOfElements, arraySize);
        // The reader lists the members before their structure (x, y, SType), while StructureRecord
        // puts the structure first.
        AttributeDescriptor* x = attributeAt(read->definitionList_, 1);
        AttributeDescriptor* y = attributeAt(read->definitionList_, 2);
        AttributeDescriptor* t = attributeAt(read->definitionList_, 3);
        ASSERT_TRUE(x != nullptr && y != nullptr && t != nullptr);
        EXPECT_EQ(x->attributeName, "x");
        EXPECT_EQ(x->attributeType, "INTEGER");
        EXPECT_EQ(x->schemaType, "string");
        EXPECT_EQ(y->attributeType, "UTF8_ARRAY");
        // The array size of y is not kept in its own descriptor but in the structure's
        // memberSizeList, checked below as "0,3,".
        EXPECT_EQ(y->noOfElements, 0);
        EXPECT_EQ(t->attributeName, "SType");
        EXPECT_EQ(t->schemaType, "STRUCTURE");
        EXPECT_EQ(listText(t->memberNameList), "x,y,");
        // The class of y was Optional when written. It is not in the bytes, so both members come
        // back as MANDATORY.
        EXPECT_EQ(listText(t->memberClassList), "MANDATORY,MANDATORY,");
        EXPECT_EQ(listText(t->memberSizeList), "0,3,");

        // The record read back has another type name and another order of definitions, yet must
        // give the same bytes. The writer therefore has to find a definition by name, not by
        // position, and take the size 3 of y from the member list, as y's own descriptor now says
        // 0.
        ContextPtr again = scratchWriter(version());
        ASSERT_EQ(writeRecordDescriptorHelper(again.get(), read, &code), 0) << code;
        EXPECT_EQ(writtenBytes(again.get()), expected);
        freeRecordDescriptor(read);
    }
}

TEST_P(XdrGolden, AStructureTypeDefinedTwiceIsWrittenOnce) {
    // A record read back carries every definition of its document; one learned twice must
    // not add members that the member count does not announce.
    StructureRecord r(0);
    ListAttributeDescriptor* copies = nullptr;
    ipdr::testing::Bytes single;
    int code = 0;
    {
        ContextPtr context = scratchWriter(version());
        ASSERT_EQ(writeAttributeDescriptorHelper(context.get(),
                                                 r.record->attributeList_->pAttributeDescriptor,
                                                 r.record->definitionList_, &code),
                  0);
        // The bytes from before the definitions are doubled serve as the yardstick for the second
        // write.
        single = writtenBytes(context.get());
    }
    // The copies go into a list of their own and are linked on after the walk. Appending to the
    // list being walked would lengthen it at each step, and the loop would not end.
    for (ListAttributeDescriptor* n = r.record->definitionList_; n != nullptr; n = n->next) {
        const AttributeDescriptor* d = n->pAttributeDescriptor;
        appendListAttributeDescriptor(&copies, d->attributeName.c_str(), d->attributeType.c_str(),
                                      d->attributeClass.c_str(), d->derivedType.c_str(),
                                      d->schemaType.c_str(), d->memberNameList, d->memberClassList,
                                      d->memberSizeList, d->noOfElements);
    }
    ListAttributeDescriptor* last = r.record->definitionList_;
    while (last->next != nullptr) last = last->next;
    // From here on the copies belong to the record and are freed with it.
    last->next = copies;
    ContextPtr context = scratchWriter(version());
    ASSERT_EQ(writeAttributeDescriptorHelper(context.get(),
                                             r.record->attributeList_->pAttributeDescriptor,
                                             r.record->definitionList_, &code),
              0);
    EXPECT_EQ(writtenBytes(context.get()), single);
    EXPECT_EQ(single, structureDescriptorBytes(version(), false));
}

TEST_P(XdrGolden, NestedStructureMemberIsANestedDescriptor) {
    StructureRecord r(0);
    // T gains a member z of structure type U (one member w, INTEGER).
    AttributeDescriptor* t = r.record->definitionList_->pAttributeDescriptor;
    // Changes T in place and extends its three member lists together, so that they stay parallel:
    // z is the third entry in each of them.
    appendListString(&t->memberNameList, "z");
    appendListString(&t->memberClassList, "Optional");
    appendListString(&t->memberSizeList, "0");
    appendListAttributeDescriptor(&r.record->definitionList_, "z", "UTF8_ARRAY", "Optional",
                                  "UTF8_ARRAY", "U", nullptr, nullptr, nullptr, 0);
    ListString* names = nullptr;
    ListString* sizes = nullptr;
    appendListString(&names, "w");
    appendListString(&sizes, "0");
    // U is given names and sizes but no class list, so the writer has to cope with a null one.
    appendListAttributeDescriptor(&r.record->definitionList_, "U", "UTF8_ARRAY", "", "UTF8_ARRAY",
                                  "STRUCTURE", names, nullptr, sizes, 0);
    freeListString(&names);
    freeListString(&sizes);
    appendListAttributeDescriptor(&r.record->definitionList_, "w", "INTEGER", "Optional", "INTEGER",
                                  "int", nullptr, nullptr, nullptr, 0);
    ContextPtr context = scratchWriter(version());
    int code = 0;
    ASSERT_EQ(writeAttributeDescriptorHelper(context.get(),
                                             r.record->attributeList_->pAttributeDescriptor,
                                             r.record->definitionList_, &code),
              0);
    // S announces 3 members, with z counted as one. The descriptor of z then opens with its own
    // count 1 and its member w, which is not included in the 3. The type names T and U do not
    // appear in the bytes.
    Bytes expected =
        cat({text("S", version()), beInt(0x80000000u), beInt(3), text("x", version()), beInt(0x21),
             text("y", version()), beInt(0x40000028), beInt(3), text("z", version()),
             beInt(0x80000000u), beInt(1), text("w", version()), beInt(0x21)});
    EXPECT_EQ(writtenBytes(context.get()), expected);
}

TEST_P(XdrGolden, RecordValues) {
    bool v31 = version() == "3.1";
    struct Case {
        const char* type;
        int32_t code;
        int64_t number;
        const char* textValue;
        Bytes bytes;
    };
    // Widths differ by type: UNSIGNED_SHORT and UNSIGNED_BYTE take four bytes like INTEGER, while
    // SHORT takes two and BYTE one, so -2 is FF FE and -1 is FF. A BOOLEAN is given as text but
    // sent as the byte 1 or 0, not as the character. The padding in 3.1 fills up to four bytes:
    // one zero after "abc", two after "xy", none for empty text.
    const Case cases[] = {
        {"INTEGER", INTEGER, 5, nullptr, {0, 0, 0, 5}},
        {"UNSIGNED_SHORT", UNSIGNED_SHORT, 7, nullptr, {0, 0, 0, 7}},
        {"UNSIGNED_BYTE", UNSIGNED_BYTE, 200, nullptr, {0, 0, 0, 0xC8}},
        {"BYTE", BYTE, -1, nullptr, {0xFF}},
        {"SHORT", SHORT, -2, nullptr, {0xFF, 0xFE}},
        {"BOOLEAN", BOOLEAN, 0, "1", {1}},
        {"BOOLEAN", BOOLEAN, 0, "0", {0}},
        {"UTF8_ARRAY", UTF8_ARRAY, 0, "abc",
         cat({beInt(3), {'a', 'b', 'c'}, v31 ? Bytes{0} : Bytes{}})},
        {"UTF8_ARRAY", UTF8_ARRAY, 0, "", beInt(0)},
        {"BYTE_ARRAY", BYTE_ARRAY, 0, "xy",
         cat({beInt(2), {'x', 'y'}, v31 ? Bytes{0, 0} : Bytes{}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.number));
        FNFData* record = newFNFData();
        record->typeName_ = "R";
        appendListAttributeDescriptor(&record->attributeList_, "v", c.type, "Optional", c.type, "",
                                      nullptr, nullptr, nullptr, 0);
        // The data list takes one untyped argument for either kind of value. A case with text
        // passes its pointer and ignores number; the others pass the number through
        // IPDRValueArgument.
        void* argument =
            c.textValue != nullptr ? const_cast<char*>(c.textValue) : IPDRValueArgument(c.number);
        appendListIPDRData(&record->dataList_, argument, c.code);
        ContextPtr context = scratchWriter(version());
        int code = 0;
        ASSERT_EQ(writeFNFDataHelper(context.get(), record, &code), 0) << code;
        EXPECT_EQ(writtenBytes(context.get()), cat({beInt(0xFFFFFFFF), c.bytes}));
        freeFNFData(record);
    }
}

TEST_P(XdrGolden, ArrayValuesKeepZeroElements) {
    FNFData* record = newFNFData();
    record->typeName_ = "R";
    // Size -1 makes the arrays unbounded, so each value is preceded by its element count.
    for (const char* name : {"full", "zeros", "none"}) {
        appendListAttributeDescriptor(&record->attributeList_, name, "INTEGER", "Optional",
                                      "INTEGER", "int", nullptr, nullptr, nullptr, -1);
    }
    ArrayElementNode* full = nullptr;
    ArrayElementNode* zeros = nullptr;
    for (int v : {1, 2, 3}) appendListArrayElement(&full, IPDRValueArgument(v), INTEGER);
    // The zero in the middle must count as an element like the others. If it were taken for a
    // missing value, the count 3 would be followed by two integers and the rest of the record
    // would be misread.
    for (int v : {7, 0, 9}) appendListArrayElement(&zeros, IPDRValueArgument(v), INTEGER);
    appendListIPDRDataArray(&record->dataList_, full, 3, ARRAY);
    appendListIPDRDataArray(&record->dataList_, zeros, 3, ARRAY);
    // A null list with count 0 still takes up its place in the record: it is written as the single
    // integer 0.
    appendListIPDRDataArray(&record->dataList_, nullptr, 0, ARRAY);
    ContextPtr context = scratchWriter(version());
    int code = 0;
    ASSERT_EQ(writeFNFDataHelper(context.get(), record, &code), 0) << code;
    Bytes expected = cat({beInt(0xFFFFFFFF), beInt(3), beInt(1), beInt(2), beInt(3), beInt(3),
                          beInt(7), beInt(0), beInt(9), beInt(0)});
    EXPECT_EQ(writtenBytes(context.get()), expected);
    // The test frees the element lists itself, apart from the record that refers to them.
    freeListArrayElement(full);
    freeListArrayElement(zeros);
    freeFNFData(record);
}

TEST_P(XdrGolden, StructureValues) {
    for (int arraySize : {0, -1}) {
        SCOPED_TRACE(arraySize);
        StructureRecord r(arraySize);
        // y is unbounded here: its count travels with each instance.
        ListString* sizes = r.record->definitionList_->pAttributeDescriptor->memberSizeList;
        // The second entry belongs to y, the second member; its "3" becomes "-1".
        sizes->next->text = "-1";
        // Builds one value of T with x = 1 and y = "a", "bc". The members are chained in the order
        // of the definition, x then y, and y is made first because the node of x needs a pointer
        // to it.
        auto instance = [] {
            ArrayElementNode* x = nullptr;
            ArrayElementNode* y = nullptr;
            appendListArrayElement(&x, IPDRValueArgument(1), INTEGER);
            appendListArrayElement(&y, const_cast<char*>("a"), UTF8_ARRAY);
            appendListArrayElement(&y, const_cast<char*>("bc"), UTF8_ARRAY);
            auto* yMember = new StructureMemberNode{UTF8_ARRAY, 2, y, nullptr};
            auto* members = new StructureMemberNode{INTEGER, 1, x, yMember};
            return new StructureNode{STRUCTURE, members, nullptr};
        };
        int count = arraySize == 0 ? 1 : 2;
        // The first node carries the number of instances for the whole chain; the second one holds
        // 0 there.
        StructureArrayNode* holders = new StructureArrayNode{count, instance(), nullptr};
        if (count == 2) holders->next = new StructureArrayNode{0, instance(), nullptr};
        appendListIPDRDataStructure(&r.record->dataList_, holders, STRUCTURE);
        ContextPtr context = scratchWriter(version());
        int code = 0;
        ASSERT_EQ(writeFNFDataHelper(context.get(), r.record, &code), 0) << code;
        // One instance is the value of x, the count 2 of y and its two texts. A single structure
        // is written just like this, while the unbounded array puts its own count 2 before the
        // instances.
        Bytes one = cat({beInt(1), beInt(2), text("a", version()), text("bc", version())});
        Bytes expected = count == 1 ? cat({beInt(0xFFFFFFFF), one})
                                    : cat({beInt(0xFFFFFFFF), beInt(2), one, one});
        EXPECT_EQ(writtenBytes(context.get()), expected);
        freeListStructureArray(holders);
    }
}

TEST_P(XdrGolden, MemberWithoutSchemaTypeIsWrittenAsItsDescriptorSays) {
    // The descriptor announces such a member as a basic member, so its value is written too.
    StructureRecord r(0);
    r.record->definitionList_->next->pAttributeDescriptor->schemaType = "";  // x
    // With size 0 here, and with no elements in the value below, y contributes one zero integer.
    r.record->definitionList_->next->next->pAttributeDescriptor->noOfElements = 0;
    ArrayElementNode* x = nullptr;
    ArrayElementNode* y = nullptr;
    appendListArrayElement(&x, IPDRValueArgument(9), INTEGER);
    auto* yMember = new StructureMemberNode{UTF8_ARRAY, 0, y, nullptr};
    auto* members = new StructureMemberNode{INTEGER, 1, x, yMember};
    auto* holders =
        new StructureArrayNode{1, new StructureNode{STRUCTURE, members, nullptr}, nullptr};
    appendListIPDRDataStructure(&r.record->dataList_, holders, STRUCTURE);
    ContextPtr context = scratchWriter(version());
    int code = 0;
    ASSERT_EQ(writeFNFDataHelper(context.get(), r.record, &code), 0) << code;
    // The 9 is the value of x. If it were left out because of the empty schema type, the record
    // would be one integer shorter than its descriptor announces.
    EXPECT_EQ(writtenBytes(context.get()), cat({beInt(0xFFFFFFFF), beInt(9), beInt(0)}));
    freeListStructureArray(holders);
}

TEST_P(XdrGolden, DocumentEnd) {
    ContextPtr context = scratchWriter(version());
    DocEnd end{3, 1000};
    int code = 0;
    ASSERT_EQ(writeIPDRXDRDocEndHelper(context.get(), &end, &code), 0);
    // The first integer is the record count, and 1000 follows as a 64-bit number, 0 and 0x3E8. The
    // marker that opens a document end is not written by this helper; in WholeDocumentOfTypesABA
    // it stands before the count.
    Bytes expected = cat({beInt(3), beInt(0), beInt(0x3E8)});
    EXPECT_EQ(writtenBytes(context.get()), expected);
    ContextPtr reader = scratchReader(expected, version());
    DocEnd read{};
    ASSERT_EQ(readDocEnd(reader.get(), &read, &code), 0);
    EXPECT_EQ(read.count, 3);
    EXPECT_EQ(read.endTime, 1000);
}

TEST_P(XdrGolden, WholeDocumentOfTypesABA) {
    ContextPtr context = scratchWriter(version());
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "s");
    int code = 0;
    ASSERT_EQ(writeHeader(context.get(), 28800000, "ab", "u", nullptr, uris, kGoldenDocId, nullptr,
                          &code),
              0);
    // Each pass builds a fresh type object, so the second "A" can be recognised by its content
    // alone, not by its address.
    for (const char* typeName : {"A", "B", "A"}) {
        FNFType* type = newFNFType();
        type->serviceType_ = typeName;
        // Class and schema type as a reader rebuilds them, so that both sides' keys agree.
        appendListAttributeDescriptor(&type->attributeList_, "a", "INTEGER", "<null>", "INTEGER",
                                      "string", nullptr, nullptr, nullptr, 0);
        IPDRDataNode* values = nullptr;
        appendListIPDRData(&values, IPDRValueArgument(5), INTEGER);
        FNFData* record = newFNFData();
        ASSERT_EQ(createFNFData(context.get(), type, values, record, &code), 0) << code;
        ASSERT_EQ(writeIPDR(context.get(), record, &code), 0) << code;
        freeFNFData(record);
        // The values are freed by the test after the record, which leaves them in place when it is
        // freed.
        freeListIPDRData(&values);
        freeFNFType(type);
    }
    // The ids 1 and 2 are in use and the counter stands one past the last of them. The table holds
    // two entries because the third record reuses the descriptor of "A".
    EXPECT_EQ(context->descriptorCount, 3);
    EXPECT_EQ(HashTableCount(context->DescriptorTable), 2);
    const auto msNow = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // The end time comes from the clock and cannot be a fixed golden value, so the call is
    // bracketed by two readings and checked against them.
    const int64_t before = msNow();
    ASSERT_EQ(writeDocEnd(context.get(), &code), 0) << code;
    const int64_t after = msNow();
    EXPECT_EQ(context->DocState, UNWRITEABLE);
    freeListServiceDefinitionURI(&uris);

    bool v31 = version() == "3.1";
    Bytes header =
        cat({beInt(v31 ? 3 : 4), text("ab", version()), Bytes(8, 0), text("u", version()), beInt(0),
             beInt(1), text("s", version()), beInt(16), kDocIdBytes, beInt(0xFFFFFFFF)});
    // Inside a document a descriptor opens with the marker 1, followed by id, type name, attribute
    // count and the attribute itself.
    auto descriptor = [&](int id, const char* name) {
        return cat({beInt(1), beInt(id), text(name, version()), beInt(1), text("a", version()),
                    beInt(v31 ? 0x01 : 0x21)});
    };
    // A record opens with the marker 2 and the id of its descriptor, which is how a reader learns
    // the layout of the value that follows.
    auto record = [&](int id) { return cat({beInt(2), beInt(id), beInt(0xFFFFFFFF), beInt(5)}); };
    // A descriptor stands directly before the first record of its type, so the last record follows
    // with id 1 and no new descriptor. Of the two final integers, the first is the end marker 3
    // and the second the number of records, which happens to be 3 too.
    Bytes expected = cat({header, descriptor(1, "A"), record(1), descriptor(2, "B"), record(2),
                          record(1), beInt(3), beInt(3)});
    Bytes bytes = writtenBytes(context.get());
    ASSERT_EQ(bytes.size(), expected.size() + 8);  // + the end time
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(expected.size())), expected);
    // The end time: milliseconds since 1970 in UTC, big-endian, taken while writeDocEnd ran.
    int64_t endTime = 0;
    // Folds the bytes in from the highest down: 0x03 then 0xE8 gives 3 * 256 + 232 = 1000.
    for (size_t k = expected.size(); k < bytes.size(); ++k) endTime = endTime << 8 | bytes[k];
    EXPECT_GE(endTime, before);
    EXPECT_LE(endTime, after);

    // Reading it back stores the identifiers "1" and "2" with the writer's type keys.
    ContextPtr reader = scratchReader(bytes, "");
    IPDRHeader* readBack = newIPDRHeader();
    ASSERT_EQ(readHeader(reader.get(), readBack, &code), 0) << code;
    freeIPDRHeader(readBack);
    int records = 0;
    for (;;) {
        FNFData* r = newFNFData();
        ASSERT_EQ(readIPDR(reader.get(), &r, &code), 0) << code;
        // The end of the records is reported by a null record together with return value 0, not by
        // an error. The end marker has been consumed by then, so readDocEnd can start at the
        // count.
        if (r == nullptr) break;
        ++records;
        // The values are released separately and first, because the pointer to them is lost once
        // the record is freed.
        freeIPDRRecordValues(r->dataList_);
        freeFNFData(r);
    }
    EXPECT_EQ(records, 3);
    DocEnd end{};
    ASSERT_EQ(readDocEnd(reader.get(), &end, &code), 0) << code;
    EXPECT_EQ(end.count, 3);
    EXPECT_EQ(end.endTime, endTime);
    EXPECT_EQ(reader->descriptorCount, 3);
    // Five matches the two descriptors plus the three records, unlike the count in the document
    // end, which covers the records alone.
    EXPECT_EQ(reader->IPDRCount.ipdrRecordCount, 5);
    EXPECT_EQ(HashTableCount(reader->DescriptorTable), 2);
    // The two tables run in opposite directions: the writer maps type key to id, the reader id to
    // type key. So each writer entry is looked up in the reader's table by its value and must lead
    // back to its key. With both tables at two entries, nothing extra can hide there.
    HashTable* written = context->DescriptorTable;
    for (int b = 0; b < written->numOfBuckets; ++b) {
        for (HashTableEntry* e = written->buckets[b]; e != nullptr; e = e->next) {
            const char* key = HashTableLookup(reader->DescriptorTable, e->value);
            ASSERT_NE(key, nullptr) << e->value;
            EXPECT_STREQ(key, e->key);
        }
    }
    // Id 9 was not defined in this document: the lookup returns 2 and sets the code to 50.
    RecordDescriptor* unknown = newRecordDescriptor();
    EXPECT_EQ(getDescriptor(reader.get(), 9, unknown, &code), 2);
    EXPECT_EQ(code, 50);
    freeRecordDescriptor(unknown);
}

// GoogleTest allows just letters, digits and underscores in the name of a parameter, so the dot in
// "3.1" has to go.
INSTANTIATE_TEST_SUITE_P(Versions, XdrGolden, ::testing::Values("3.1", "3.5"),
                         [](const auto& info) {
                             return std::string(info.param) == "3.1" ? "V31" : "V35";
                         });
