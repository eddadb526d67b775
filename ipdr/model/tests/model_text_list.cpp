// The packed text list of the schema readers: positions, replacing and dropping the last
// text, and moving texts over, checked against a vector of strings doing the same steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ipdr/text_list.h"

namespace {

void expectSame(const ipdr::TextList& list, const std::vector<std::string>& expected) {
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_EQ(list.empty(), expected.empty());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list[i], expected[i]) << "entry " << i;
        // Each entry is a C string of its own (the readers hand entries to strtol).
        EXPECT_EQ(std::strlen(list.c_str(i)), expected[i].size()) << "entry " << i;
    }
}

TEST(TextList, EditsOfTheLastTextKeepEveryOtherTextInPlace) {
    ipdr::TextList list;
    std::vector<std::string> expected;
    list.setLast("ignored");  // nothing to replace yet
    expectSame(list, expected);

    for (const char* text : {"Mandatory", "", "0", "BIG:subscriberId"}) {
        list.push_back(text);
        expected.emplace_back(text);
    }
    expectSame(list, expected);

    list.setLast("Optional");  // longer and shorter replacements of the last text
    expected.back() = "Optional";
    expectSame(list, expected);
    list.setLast("-1");
    expected.back() = "-1";
    expectSame(list, expected);

    list.pop_back();
    expected.pop_back();
    list.pop_back();  // the empty text
    expected.pop_back();
    expectSame(list, expected);
    list.push_back("unbounded");
    expected.emplace_back("unbounded");
    expectSame(list, expected);

    while (!expected.empty()) {
        list.pop_back();
        expected.pop_back();
        expectSame(list, expected);
    }
    list.push_back("again");
    expectSame(list, {"again"});
}

TEST(TextList, TakeAllAppendsInOrderAndEmptiesTheSource) {
    ipdr::TextList members;
    ipdr::TextList pending;
    members.push_back("a");
    pending.push_back("b");
    pending.push_back("c");
    members.takeAll(pending);
    expectSame(members, {"a", "b", "c"});
    expectSame(pending, {});
    pending.push_back("d");
    expectSame(pending, {"d"});

    members.release();
    expectSame(members, {});
    members.push_back("e");
    expectSame(members, {"e"});
}

}  // namespace
