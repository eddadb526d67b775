// SIP list: positions, deletion, cursor removal, copying and allocation failure.
#include "sipcore/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_probe.h"
#include "sipcore/alloc.h"

namespace {

// The tests build lists whose elements are pointers into one static array where the value at index
// i is i, so contents read back as ints show both which elements are present and their order.
// ListOf fills a list and clears it again, contents walks it by position, and the tests check the
// returned status or count beside the order. The array is not heap memory, so these lists are
// cleared without a release function. Only the test that stores allocated texts uses the clear
// that frees elements.
int kItems[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// Each element is dereferenced as an int, so a list holding a null element must not be passed
// here.
std::vector<int> contents(const sipc_list_head& list) {
    std::vector<int> out;
    for (int pos = 0; sipc_list_past_end(&list, pos) == 0; ++pos)
        out.push_back(*static_cast<int*>(sipc_list_element_at(&list, pos)));
    return out;
}

// Position -1 appends, so ListOf(3) holds 0, 1, 2. The argument may be at most 8, the size of
// kItems.
struct ListOf {
    sipc_list_head head{0, nullptr};
    explicit ListOf(int n) {
        for (int i = 0; i < n; ++i) sipc_list_insert_at(&head, &kItems[i], -1);
    }
    ~ListOf() { sipc_list_clear_with(&head, nullptr); }
};

TEST(SipList, InsertPutsTheElementAtItsPosition) {
    struct Case {
        int size;
        int pos;
        std::vector<int> expected;  // 7 marks the inserted element
    };
    // Any position beyond the end appends, as -1 does: size 3 with position 7 gives 0, 1, 2, 7,
    // the same as position 3.
    const Case cases[] = {
        {3, 0, {7, 0, 1, 2}},  {3, 1, {0, 7, 1, 2}}, {3, 3, {0, 1, 2, 7}}, {3, 7, {0, 1, 2, 7}},
        {3, -1, {0, 1, 2, 7}}, {0, -1, {7}},         {0, 0, {7}},          {0, 5, {7}},
    };
    for (const auto& c : cases) {
        ListOf list(c.size);
        EXPECT_EQ(sipc_list_insert_at(&list.head, &kItems[7], c.pos), c.size + 1);
        EXPECT_EQ(contents(list.head), c.expected) << "size " << c.size << " pos " << c.pos;
    }
}

TEST(SipList, PastEndAndElementAtBounds) {
    ListOf empty(0), two(2);
    EXPECT_EQ(sipc_list_past_end(&empty.head, 0), 1);
    EXPECT_EQ(sipc_list_past_end(&two.head, 1), 0);
    EXPECT_EQ(sipc_list_past_end(&two.head, 2), 1);
    EXPECT_EQ(sipc_list_element_at(&two.head, -1), nullptr);
    EXPECT_EQ(sipc_list_element_at(&two.head, 2), nullptr);
    // A null list gives -2, apart from the 1 for a position past the end. Both are nonzero, so a
    // loop that runs while the answer is 0 stops on either.
    EXPECT_EQ(sipc_list_past_end(nullptr, 0), -2);
    EXPECT_EQ(sipc_list_count(nullptr), -2);
    EXPECT_EQ(sipc_list_insert_at(nullptr, &kItems[0], 0), -2);
    EXPECT_EQ(sipc_list_delete_at(nullptr, 0), -2);
}

TEST(SipList, DeleteUnlinksOnlyExistingPositions) {
    ListOf three(3);
    // Deletion does not take -1 as the end, unlike insertion. A successful delete returns the
    // count that remains, here 2 of 3.
    EXPECT_EQ(sipc_list_delete_at(&three.head, 3), -1);
    EXPECT_EQ(sipc_list_delete_at(&three.head, -1), -1);
    EXPECT_EQ(contents(three.head), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sipc_list_delete_at(&three.head, 1), 2);
    EXPECT_EQ(contents(three.head), (std::vector<int>{0, 2}));
    ListOf one(1);
    EXPECT_EQ(sipc_list_delete_at(&one.head, 0), 0);
    EXPECT_EQ(one.head.first, nullptr);
}

TEST(SipList, CursorRemovalContinuesAtTheSamePosition) {
    ListOf four(4);
    sipc_list_cursor cursor;
    std::vector<int> seen;
    // The loop header has no step, because the body advances by either removing or moving on.
    for (void* e = sipc_list_cursor_first(&four.head, &cursor); e != nullptr;) {
        int value = *static_cast<int*>(e);
        seen.push_back(value);
        if (value == 1) {
            // Removing 1 at position 1 moves 2 into that position and returns it. A further call
            // to next here would skip 2.
            e = sipc_list_cursor_remove(&cursor);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(*static_cast<int*>(e), 2);
            EXPECT_EQ(cursor.position, 1);
        } else {
            e = sipc_list_cursor_next(&cursor);
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(sipc_list_count(&four.head), 3);
    EXPECT_EQ(contents(four.head), (std::vector<int>{0, 2, 3}));

    // Removing the last element ends the walk.
    ListOf one(1);
    ASSERT_NE(sipc_list_cursor_first(&one.head, &cursor), nullptr);
    EXPECT_EQ(sipc_list_cursor_remove(&cursor), nullptr);
    EXPECT_EQ(sipc_list_count(&one.head), 0);
    EXPECT_EQ(sipc_list_cursor_remove(&cursor), nullptr);
    ListOf empty(0);
    EXPECT_EQ(sipc_list_cursor_first(&empty.head, &cursor), nullptr);
    EXPECT_EQ(cursor.current, nullptr);
}

// The copy is a pointer into kItems and not new memory, so the target list can also be cleared
// without a release function.
int copyUpToFive(void* element, void** copy_out) {
    int value = *static_cast<int*>(element);
    if (value > 5) return -5;
    *copy_out = &kItems[value];
    return 0;
}

TEST(SipList, CopyStopsAtTheFirstErrorKeepingEarlierCopies) {
    ListOf source(8);
    ListOf target(0);
    // Of the values 0 to 7, 6 is the first one refused. Its -5 becomes the result, and the six
    // copies made before it stay in the target.
    EXPECT_EQ(sipc_list_copy_with(&source.head, &target.head, copyUpToFive), -5);
    EXPECT_EQ(contents(target.head), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    ListOf empty(0);
    EXPECT_EQ(sipc_list_copy_with(&empty.head, &target.head, copyUpToFive), 0);
}

TEST(SipList, ClearFreeReleasesTextsThroughTheHooks) {
    sipc_test::AllocProbe probe;
    sipc_list_head texts{0, nullptr};
    for (int i = 0; i < 3; ++i) sipc_list_insert_at(&texts, sipc_mem_alloc(8), -1);
    // A null element takes a node but has no text to release, so clearing has to cope with it.
    sipc_list_insert_at(&texts, nullptr, -1);
    sipc_list_clear_free(&texts);
    EXPECT_EQ(texts.count, 0);
    EXPECT_EQ(probe.outstanding(), 0);
}

TEST(SipList, FailedInsertLeavesTheListUnchanged) {
    ListOf three(3);
    // The list is filled first, because this probe makes the next allocation fail, which is the
    // one the insertion needs.
    sipc_test::AllocProbe probe(0);
    EXPECT_EQ(sipc_list_insert_at(&three.head, &kItems[7], 1), -4);
    EXPECT_EQ(contents(three.head), (std::vector<int>{0, 1, 2}));
}

}  // namespace
