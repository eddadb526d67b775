// The attended-transfer hint of a call target: cut off the target (its closing bracket
// kept), unescaped, and cut at its first '>'.
#include <gtest/gtest.h>

#include <string>

#include "phonecore/call_control.h"
#include "sipcore/alloc.h"

namespace {

TEST(ReplacesHint, IsCutOffTheTargetAndUnescaped) {
    struct Row {
        const char* target;
        int found;
        const char* called;
        const char* replaces;
    } const rows[] = {
        {"<sip:200@192.0.2.5?Replaces=abc%3Bto-tag%3D1%3Bfrom-tag%3D2>", 1, "<sip:200@192.0.2.5>",
         "abc;to-tag=1;from-tag=2"},
        {"sip:200@192.0.2.5?Replaces=a%40b%3Bto-tag%3D1", 1, "sip:200@192.0.2.5", "a@b;to-tag=1"},
        // An escaped '>' ends the value as a written one does.
        {"sip:1@h?Replaces=x%3Ey", 1, "sip:1@h", "x"},
        {"sip:1@h?Replaces=", 1, "sip:1@h", ""},
        {"sip:200@192.0.2.5", 0, "sip:200@192.0.2.5", nullptr},
        {"<sip:1@h?replaces=x>", 0, "<sip:1@h?replaces=x>", nullptr},
    };
    for (const Row& row : rows) {
        std::string text = row.target;
        char* replaces = reinterpret_cast<char*>(1);
        EXPECT_EQ(tessivo_split_replaces(text.data(), &replaces), row.found) << row.target;
        EXPECT_STREQ(text.c_str(), row.called) << row.target;
        if (row.replaces == nullptr) {
            EXPECT_EQ(replaces, nullptr) << row.target;
        } else {
            ASSERT_NE(replaces, nullptr) << row.target;
            EXPECT_STREQ(replaces, row.replaces) << row.target;
        }
        sipc_mem_release(replaces);
    }
}

}  // namespace
