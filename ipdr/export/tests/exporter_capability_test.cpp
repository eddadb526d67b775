// The capability file: writing, reading back, validation and the group list.
#include <gtest/gtest.h>
#include <onu/testing/temp_root.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "exporter_process.h"
#include "ipdr/export/capability.h"
#include "ipdr/export/groups.h"

namespace fs = std::filesystem;

namespace {

// An error list released at the end of the test, with the codes it received.
struct Errors {
    // The list belongs to this object, so the calls of a test that take errors.list add to one
    // list, and codes() sees what they recorded up to that moment.
    ListErrorNode* list = newListErrorNode();
    ~Errors() { freeListErrorNode(list); }
    // Keeps list order and repeats, so comparing with an exact vector checks how many errors were
    // recorded and in which order.
    std::vector<int> codes() const {
        std::vector<int> found;
        for (const ListErrorNode* node = list; node; node = node->next) {
            // A node may carry no error; it is skipped, which is how a run without failures yields
            // an empty vector.
            if (node->error) found.push_back(node->error->code);
        }
        return found;
    }
};

// For "g1" this gives the directory /var/tmp/ipdr/g1 and the prefix "g1-". The caller has to
// release the group, alone or as part of a list it was linked into.
SubscriptionGroup* makeGroup(Errors& errors, const std::string& id) {
    return newSubscriptionGroup(errors.list, id.c_str(), ("/var/tmp/ipdr/" + id).c_str(),
                                (id + "-").c_str(), "NNNNNN", ".ctrl");
}

// Parses a text; the groups found (released by the caller) or nullptr on a parse error.
struct Parsed {
    // Filled by the parser; the tests look at its groups only after checking result, as a failed
    // parse is reported there.
    CapabilityParseState state;
    int result = 0;
    explicit Parsed(const std::string& text) {
        result = ipdr::ftp::parseCapabilityText(text, &state);
    }
    // Runs whatever the parse returned, so pointers taken from state.groups are valid only while
    // this object lives.
    ~Parsed() { freeSubscriptionGroupList(state.groups); }
};

// The defaults File and Pull are the pair under which the reader keeps groups; another value for
// either makes it drop them. The items go in as raw markup, so special characters must already be
// escaped.
std::string wrap(const std::string& items, const std::string& mapping = "File",
                 const std::string& primitive = "Pull") {
    return "<CapabilityRsp><supportedProtocolList><supportedProtocolItem version=\"3.0\" "
           "protocolMapping=\"" +
           mapping + "\" encoding=\"XML\"><primitiveList><primitiveItem>" + primitive +
           "</primitiveItem></primitiveList><extension><groupInfoList>" + items +
           "</groupInfoList></extension></supportedProtocolItem></supportedProtocolList>"
           "</CapabilityRsp>";
}

// The prefix is passed as a whole element, not as a value, so a test can supply an empty or a
// quoted one. The id is inserted unescaped, which lets a test put entity references into it.
std::string item(const std::string& id, const std::string& prefix =
                                            "<controlFilePrefix>p-"
                                            "</controlFilePrefix>") {
    return "<groupInfoItem><groupId>" + id +
           "</groupId><controlFileDirectory>/d</controlFileDirectory>" + prefix +
           "<controlFileNamePolicy>NNNNNN</controlFileNamePolicy><controlFileSuffix>.ctrl"
           "</controlFileSuffix></groupInfoItem>";
}

TEST(Capability, WrittenTextReadsBackWithTheSameGroupsInOrder) {
    Errors errors;
    CapabilityFile* file = newCapabilityFile(errors.list);
    for (const char* id : {"g1", "g2"}) {
        SubscriptionGroup* group = makeGroup(errors, id);
        ASSERT_EQ(addGroup(errors.list, file, group), 0);
        // The file's list has its own copy, so the original is released here and the text below
        // must come from that copy.
        freeSubscriptionGroup(group);
    }
    std::string text;
    ASSERT_EQ(toXML(errors.list, file, &text), 0);
    // Compares the whole text, so a change in layout or group order fails here even if it would
    // still read back.
    EXPECT_EQ(text, exporter_test::capabilityText({"g1", "g2"}));
    Parsed parsed(text);
    ASSERT_EQ(parsed.result, 0);
    ASSERT_EQ(validateSubsGroupList(parsed.state.groups), 0);
    const SubscriptionGroup* first = parsed.state.groups;
    // Exactly two groups; being an assertion, it also keeps the lines below from following a null
    // pointer.
    ASSERT_TRUE(first && first->next && !first->next->next);
    EXPECT_EQ(*first->groupId, "g1");
    EXPECT_EQ(*first->controlFileDirectory, "/var/tmp/ipdr/g1");
    EXPECT_EQ(*first->controlFilePrefix, "g1-");
    EXPECT_EQ(*first->controlFileNamePolicy, "NNNNNN");
    EXPECT_EQ(*first->controlFileSuffix, ".ctrl");
    EXPECT_EQ(*first->next->groupId, "g2");
    EXPECT_EQ(first->brRecordFlag, 0);
    freeCapabilityFile(file);
}

TEST(Capability, ValuesNeedingEscapesRoundTripAndStayWellFormed) {
    onu::testing::TempDir dir;
    Errors errors;
    CapabilityFile* file = newCapabilityFile(errors.list);
    SubscriptionGroup* group = newSubscriptionGroup(errors.list, "g1", "/var/tmp/<ipdr>&\"x\"/g1",
                                                    "\"quoted\"-", "N&N<N>", "'.ctrl'\r");
    ASSERT_NE(group, nullptr);
    group->brRecordFlag = 1;
    ASSERT_EQ(addGroup(errors.list, file, group), 0);
    freeSubscriptionGroup(group);
    // The copy in the list carries no business-relationship record; give it one here.
    file->groups->brRecordFlag = 1;
    // Only one group was added, so the head of the list is the copy to fill.
    file->groups->homeServiceProvider = "A & B <co>";
    file->groups->xchgSLA = 1;
    file->groups->fileRetentionDays = 30;
    file->groups->locationInfo = "not written";
    std::string text;
    ASSERT_EQ(toXML(errors.list, file, &text), 0);
    // The pattern ends at the next tag, so the whole value is checked. Double quotes stay as they
    // are, which XML permits in element text.
    EXPECT_NE(text.find("<controlFileDirectory>/var/tmp/&lt;ipdr&gt;&amp;\"x\"/g1<"),
              std::string::npos);
    EXPECT_EQ(text.find("locationInfo"), std::string::npos);
    exporter_test::writeFile(dir / "c.xml", text);
    // A second opinion from outside the project: its own reader might accept text that is not well
    // formed.
    EXPECT_TRUE(exporter_test::xmllintAccepts(dir / "c.xml"));

    Parsed parsed(text);
    ASSERT_EQ(parsed.result, 0);
    const SubscriptionGroup* read = parsed.state.groups;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read->controlFileDirectory, "/var/tmp/<ipdr>&\"x\"/g1");
    EXPECT_EQ(*read->controlFilePrefix, "\"quoted\"-");
    EXPECT_EQ(*read->controlFileNamePolicy, "N&N<N>");
    // An XML parser turns a literal carriage return into a line feed, so this one survives only if
    // it was written as a character reference.
    EXPECT_EQ(*read->controlFileSuffix, "'.ctrl'\r");
    EXPECT_EQ(read->brRecordFlag, 1);
    EXPECT_EQ(*read->homeServiceProvider, "A & B <co>");
    EXPECT_EQ(read->xchgSLA, 1);  // a value of 1 is a value, not a pending mark
    EXPECT_EQ(read->fileRetentionDays, 30);
    EXPECT_FALSE(read->locationInfo.has_value());
    EXPECT_FALSE(read->homeServiceProviderName.has_value());  // written empty, read as none
    freeCapabilityFile(file);
}

TEST(Capability, BusinessRelationshipRecordWritesTwentyNineLines) {
    Errors errors;
    CapabilityFile file;
    // The group is linked in directly, without addGroup, so no copy is made and the flag set next
    // is on the group that gets written.
    file.groups = makeGroup(errors, "g1");
    file.groups->brRecordFlag = 1;
    std::string text;
    ASSERT_EQ(toXML(errors.list, &file, &text), 0);
    // The piece runs from the opening tag up to, but not including, the closing one, so the
    // closing tag's line break is not counted.
    size_t begin = text.find("<BRRecord>\n");
    size_t end = text.find("</BRRecord>\n");
    ASSERT_NE(begin, std::string::npos);
    std::string record = text.substr(begin, end - begin);
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 30);  // the tag and 29 fields
    // Neither field was set by the test: this one is then written empty, while the provider type
    // below is written as 0.
    EXPECT_NE(record.find("<settlementXcghDays></settlementXcghDays>\n"), std::string::npos);
    EXPECT_NE(record.find("<homeServiceProviderType>0</homeServiceProviderType>\n"),
              std::string::npos);
    // The file is a local variable, so only the list hung on it is released.
    freeSubscriptionGroupList(file.groups);
}

TEST(Capability, ReaderHandlesEmptyQuotedAndSplitTexts) {
    {
        Parsed parsed(wrap(item("g1", "<controlFilePrefix></controlFilePrefix>")));
        ASSERT_EQ(parsed.result, 0);
        // An element that is present but empty gives an empty string, not a missing value, and
        // validation accepts that for the prefix.
        EXPECT_EQ(*parsed.state.groups->controlFilePrefix, "");
        EXPECT_EQ(validateSubsGroupList(parsed.state.groups), 0);
    }
    {
        Parsed parsed(wrap(item("")));
        ASSERT_EQ(parsed.result, 0);
        // The parse succeeds with an empty id; only validation refuses it.
        EXPECT_EQ(validateSubsGroupList(parsed.state.groups), 2012);
    }
    {
        // Quotes around a whole value are removed, so "abc" in quotes reads as abc, and a pair
        // with nothing between them counts as no value, unlike the empty element above. A value
        // such as "quoted"- keeps its quotes, as the round trip test shows.
        Parsed parsed(wrap(item("\"abc\"", "<controlFilePrefix>\"\"</controlFilePrefix>")));
        ASSERT_EQ(parsed.result, 0);
        EXPECT_EQ(*parsed.state.groups->groupId, "abc");
        EXPECT_FALSE(parsed.state.groups->controlFilePrefix.has_value());
        EXPECT_EQ(validateSubsGroupList(parsed.state.groups), 2014);
    }
    {
        // Entity references split the text into chunks; the value is read whole.
        Parsed parsed(wrap(item("a&amp;b&#x43;d&lt;e")));
        ASSERT_EQ(parsed.result, 0);
        // The reference &#x43; is the letter C, so the pieces join to a, &, b, C, d, < and e.
        EXPECT_EQ(*parsed.state.groups->groupId, "a&bCd<e");
    }
    {
        // A value longer than one read chunk of the file.
        std::string longId(20000, 'x');
        Parsed parsed(wrap(item(longId)));
        ASSERT_EQ(parsed.result, 0);
        EXPECT_EQ(*parsed.state.groups->groupId, longId);
    }
}

TEST(Capability, GroupsOutsideAFilePullItemAreNotKept) {
    // Each pair departs from File and Pull in one place, so either mismatch alone is enough to
    // drop the group.
    for (auto [mapping, primitive] : {std::pair{"FTP", "Pull"}, std::pair{"File", "Push"}}) {
        Parsed parsed(wrap(item("g1"), mapping, primitive));
        // Such groups are passed over without an error.
        EXPECT_EQ(parsed.result, 0);
        EXPECT_EQ(parsed.state.groups, nullptr) << mapping << primitive;
    }
}

TEST(Capability, DuplicateIdsAndSyntaxErrorsAreRefused) {
    Parsed twice(wrap(item("g1") + item("g1")));
    // Repeated ids are no syntax error; the parser keeps both groups and validation finds the
    // clash.
    ASSERT_EQ(twice.result, 0);
    EXPECT_EQ(validateSubsGroupList(twice.state.groups), 2027);

    // The capture has to begin before the object is built, because its constructor parses and
    // prints the message.
    testing::internal::CaptureStderr();
    Parsed broken("<CapabilityRsp><groupInfoItem></CapabilityRsp>");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(broken.result, 1);
    EXPECT_EQ(err, "mismatched tag at line 1\n");
}

TEST(Capability, ReadCapabilityFileReportsEachKindOfFailure) {
    onu::testing::TempRoot root;
    fs::create_directories(root / "tmp/ipdr");
    const fs::path source = root / "cap.xml";
    const std::string url = "file://" + source.string();
    // Rewrites the same source and uses a fresh error list for every call, so the codes returned
    // belong to that one read.
    auto codesAfterRead = [&](const std::string& text) {
        exporter_test::writeFile(source, text);
        Errors errors;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        CapabilityFile* file = readCapabilityFile(errors.list, url.c_str());
        // The texts are dropped, but each capture must be ended, since GoogleTest allows one per
        // stream at a time.
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // Noted before the release below, which is also called with null after a failed read.
        bool read = file != nullptr;
        freeCapabilityFile(file);
        return std::pair{read, errors.codes()};
    };
    EXPECT_EQ(codesAfterRead(wrap(item("g1"))), (std::pair{true, std::vector<int>{}}));
    // A capability file without groups is valid.
    EXPECT_EQ(codesAfterRead(wrap("")), (std::pair{true, std::vector<int>{}}));
    EXPECT_EQ(codesAfterRead("<a>"), (std::pair{false, std::vector<int>{2030}}));
    EXPECT_EQ(codesAfterRead(wrap(item("g1") + item("g1"))),
              (std::pair{false, std::vector<int>{2027}}));
    // An empty file is an empty working copy, never an earlier one read again.
    EXPECT_EQ(codesAfterRead(""), (std::pair{false, std::vector<int>{2030}}));
    // A source that is absent is reported with 2006, apart from the 2030 of a text that cannot be
    // parsed.
    fs::remove(source);
    Errors errors;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(readCapabilityFile(errors.list, url.c_str()), nullptr);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.codes(), std::vector<int>{2006});
}

TEST(Capability, GroupListOperations) {
    Errors errors;
    CapabilityFile* file = newCapabilityFile(errors.list);
    EXPECT_EQ(deleteGroup(errors.list, file, "g1"), 1);
    for (const char* id : {"a", "b", "c", "d"}) {
        SubscriptionGroup* group = makeGroup(errors, id);
        ASSERT_EQ(addGroup(errors.list, file, group), 0);
        freeSubscriptionGroup(group);
    }
    SubscriptionGroup* again = makeGroup(errors, "b");
    // A refused group is not taken over, so the caller still releases it.
    EXPECT_EQ(addGroup(errors.list, file, again), 1);
    freeSubscriptionGroup(again);
    EXPECT_EQ(deleteGroup(errors.list, file, "x"), 1);
    // The list a, b, c, d shrinks to b, c, d, then b, d, then b, which covers unlinking at each
    // position.
    EXPECT_EQ(deleteGroup(errors.list, file, "a"), 0);  // head
    EXPECT_EQ(deleteGroup(errors.list, file, "c"), 0);  // middle
    EXPECT_EQ(deleteGroup(errors.list, file, "d"), 0);  // last
    SubscriptionGroup* found = nullptr;
    EXPECT_EQ(getGroup(errors.list, file, "b", &found), 0);
    // The result points into the list and is not a copy, so it must not be released on its own.
    EXPECT_EQ(found, file->groups);
    EXPECT_EQ(found->next, nullptr);
    // Ids are compared with case, and a failed search resets the pointer that still held b.
    EXPECT_EQ(getGroup(errors.list, file, "B", &found), 1);
    EXPECT_EQ(found, nullptr);
    // One code per failed call, in call order: deleting from an empty list, adding b twice,
    // deleting x, and looking up B.
    EXPECT_EQ(errors.codes(), (std::vector<int>{2024, 2025, 2023, 2023}));

    GroupIDNode head;
    EXPECT_EQ(getGroupIDs(errors.list, file->groups, &head), 0);
    EXPECT_EQ(head.groupId, "b");
    // The first id is stored in the local head node, so only the nodes after it are released.
    freeListGroupID(head.next);
    freeCapabilityFile(file);
}

TEST(Capability, ReplaceFirstTokenReplacesOnce) {
    std::string out;
    replaceFirstToken("x $A y $A", &out, "$A", "1", "$B", "2");
    EXPECT_EQ(out, "x 1 y $A");
    // The second token is tried when the first is absent, and again only its first occurrence
    // changes. The output is replaced, not appended to.
    replaceFirstToken("x $B $B", &out, "$A", "1", "$B", "2");
    EXPECT_EQ(out, "x 2 $B");
    // With neither token present the text is passed on unchanged.
    replaceFirstToken("plain", &out, "$A", "1", "$B", "2");
    EXPECT_EQ(out, "plain");
}

}  // namespace
