// Text helpers, hash, status texts and random numbers of the SIP layers.
#include "sipcore/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "alloc_probe.h"
#include "sipcore/alloc.h"
#include "sipcore/random.h"
#include "sipcore/status.h"
#include "sipcore/text_hash.h"

namespace {

// Holds a buffer handed out by the library and gives it back through sipc_mem_release when the
// scope ends, so a failed expectation does not leak it. Keep one object per buffer, because a copy
// would release the same pointer again.
struct Owned {
    char* p;
    explicit Owned(char* text) : p(text) {}
    ~Owned() { sipc_mem_release(p); }
    // The marker keeps a null result distinct from an empty string, and a std::string must not be
    // built from null.
    std::string str() const { return p ? std::string(p) : std::string("<none>"); }
};

TEST(SipText, StrToIntRefusesOverflowAndNoText) {
    EXPECT_EQ(sipc_str_to_int("42"), 42);
    EXPECT_EQ(sipc_str_to_int("abc"), 0);
    // The largest int is itself refused, so the greatest value accepted is 2147483646, while text
    // without digits is not an error and gives 0.
    EXPECT_EQ(sipc_str_to_int("2147483647"), -1);
    EXPECT_EQ(sipc_str_to_int("99999999999999"), -1);
    EXPECT_EQ(sipc_str_to_int("-99999999999999"), -1);
    EXPECT_EQ(sipc_str_to_int("2147483646"), 2147483646);
    EXPECT_EQ(sipc_str_to_int(nullptr), -1);
}

TEST(SipText, CopyTrimmedFillsTerminatorsUpToN) {
    // Terminators are written through index n, so the target needs n + 1 bytes: nine here for n =
    // 8. The first eight source bytes are two blanks, abc, a blank, CR and LF, so ZZZ lies beyond
    // the limit.
    char out[9];
    std::memset(out, 'x', sizeof out);
    const char source[] = "  abc \r\nZZZ";
    ASSERT_EQ(sipc_str_copy_trimmed(out, source, 8), out);
    EXPECT_STREQ(out, "abc");
    for (int i = 3; i <= 8; ++i) EXPECT_EQ(out[i], '\0') << i;
    std::memset(out, 'x', sizeof out);
    sipc_str_copy_trimmed(out, " \t\r\n", 4);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(sipc_str_copy_trimmed(out, nullptr, 4), nullptr);

    // The text is a writable array because trimming works in place, and the blank between a and b
    // stays.
    char text[] = " \t a b \r\n";
    EXPECT_EQ(sipc_str_trim(text), 0);
    EXPECT_STREQ(text, "a b");
    EXPECT_EQ(sipc_str_trim(nullptr), -1);
}

TEST(SipText, NextTokenNeedsANonEmptyTokenEndedByTheSeparator) {
    struct Case {
        const char* text;
        char separator;
        int status;
        const char* token;
        const char* rest;
    };
    const Case cases[] = {
        {"INVITE sip:x", ' ', 0, "INVITE", "sip:x"},
        {" x", ' ', -1, nullptr, nullptr},
        {"abc\r\n", ' ', -1, nullptr, nullptr},
        {"abc", ' ', -1, nullptr, nullptr},
        {"a\r\nb", '\n', -1, nullptr, nullptr},  // CR comes first
        {"ab\nc", '\n', 0, "ab", "c"},
    };
    for (const auto& c : cases) {
        char* token = nullptr;
        // A non-null start value shows that a failed call really sets the rest pointer to null
        // instead of leaving it alone.
        const char* next = "unset";
        EXPECT_EQ(sipc_next_token(&token, c.text, c.separator, &next), c.status) << c.text;
        // Taken over before the checks, so the token is released whichever branch follows.
        Owned owned(token);
        if (c.status == 0) {
            EXPECT_EQ(owned.str(), c.token);
            EXPECT_STREQ(next, c.rest);
        } else {
            EXPECT_EQ(token, nullptr);
            EXPECT_EQ(next, nullptr);
        }
    }
}

TEST(SipText, UnescapedQuoteSkipsOddBackslashRuns) {
    // The quote at index 3 follows one backslash and is skipped, which leaves the one at index 6.
    // In the next text two backslashes escape each other, so the quote at index 4 counts.
    const char* a = R"(ab\"cd"e)";
    EXPECT_EQ(sipc_find_unescaped_quote(a), a + 6);
    const char* b = R"(ab\\"c)";
    EXPECT_EQ(sipc_find_unescaped_quote(b), b + 4);
    const char* c = R"("x)";
    EXPECT_EQ(sipc_find_unescaped_quote(c), c);
    EXPECT_EQ(sipc_find_unescaped_quote(R"(a\"b)"), nullptr);
}

TEST(SipText, QuoteAndUnquoteAreInverse) {
    // Quote, backslash and DEL each gain a backslash, but CR and LF become blanks, so unquoting
    // cannot bring those two back.
    Owned quoted(sipc_str_quote("a\"b\\c\r\n\x7f"));
    EXPECT_EQ(quoted.str(), "\"a\\\"b\\\\c  \\\x7f\"");
    char text[] = "\"x\\\"y\"";
    sipc_str_unquote(text);
    EXPECT_STREQ(text, "x\"y");
    Owned unquoted(sipc_str_dup_unquoted("\"abc\""));
    EXPECT_EQ(unquoted.str(), "abc");
    Owned lone(sipc_str_dup_unquoted("\""));
    EXPECT_EQ(lone.str(), "");
}

TEST(SipText, BufferAppendGrowsThroughTheHooks) {
    sipc_test::AllocProbe probe;
    std::size_t capacity = 4;
    auto* buffer = static_cast<char*>(sipc_mem_alloc(capacity));
    std::ptrdiff_t pos = sipc_buffer_append(&buffer, &capacity, 0, "ab");
    EXPECT_EQ(pos, 2);
    // Eight characters and a terminator need nine bytes, more than the four at hand, so the buffer
    // may move. That is why its address and capacity are passed by pointer, and the returned
    // position is where the next append starts.
    pos = sipc_buffer_append(&buffer, &capacity, static_cast<std::size_t>(pos), "cdefgh");
    EXPECT_EQ(pos, 8);
    EXPECT_STREQ(buffer, "abcdefgh");
    EXPECT_GE(capacity, 9u);
    sipc_mem_release(buffer);
    EXPECT_EQ(probe.outstanding(), 0);
}

TEST(SipText, FindIgnoringCase) {
    const char* hay = "Content-TYPE: x";
    EXPECT_EQ(sipc_str_ifind(hay, "type"), hay + 8);
    EXPECT_EQ(sipc_str_ifind(hay, ""), hay);
    EXPECT_EQ(sipc_str_ifind(hay, "zz"), nullptr);
}

TEST(SipText, HashSlotsOfTheHeaderTable) {
    // The values fit a hash that starts at 5381 and multiplies by 33 before adding each byte: "to"
    // gives 177689, then 5863848, which leaves 48 modulo 150.
    EXPECT_EQ(sipc_text_hash("to") % 150, 48u);
    EXPECT_EQ(sipc_text_hash("via") % 150, 61u);
    EXPECT_EQ(sipc_text_hash("from") % 150, 147u);
    // Bytes above 127 count as negative, whatever the compiler's char.
    EXPECT_EQ(sipc_text_hash("\xff"), 5381u * 33u - 1u);
}

TEST(SipText, StatusTexts) {
    EXPECT_STREQ(sipc_status_text(-5), "syntax error");
    // -8 is a gap among the defined codes and -100 has no text either; both get the same fallback
    // instead of null.
    EXPECT_STREQ(sipc_status_text(-8), "undefined");
    EXPECT_STREQ(sipc_status_text(-100), "undefined");
    EXPECT_STREQ(sipc_status_text(3), "success");
    EXPECT_STREQ(sipc_status_text(-53), "no common codec");
}

TEST(SipText, RandomNumbersAreNonNegativeAndVary) {
    std::set<int> seen;
    for (int i = 0; i < 64; ++i) {
        int r = sipc_random_get();
        EXPECT_GE(r, 0);
        seen.insert(r);
    }
    // At least 61 different values are required, so up to three of the 64 draws may repeat an
    // earlier one.
    EXPECT_GT(seen.size(), 60u);
}

}  // namespace
