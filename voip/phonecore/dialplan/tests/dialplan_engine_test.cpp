// The dial plan engine: the patterns a digit map translates into, the classification of the
// keys dialled so far, replace rules, the companion plans, and the plan's memory.
#include <malloc.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callmgr/debug_mask.h"
#include "callmgr/dialplan.h"
#include "callmgr/voip_ports.h"

namespace {

namespace dp = callmgr::dialplan;

class DialPlanEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_MaxVoIPPorts = 2;
        qlx_debug_mask = 0;  // the plan's log lines are not this test's subject
    }
    void TearDown() override { ReleaseDialPlan(&ctx); }

    // Builds the plan of `map` (digit map on), with optional special plan and prefix.
    void build(const std::string& map, const char* special = nullptr, const char* prefix = "",
               const char* prefixRule = "") {
        const dialplan_config config{
            1, map.c_str(), special != nullptr, special ? special : "", prefix, prefixRule};
        testing::internal::CaptureStdout();
        InitializeDialPlan(&ctx, &config);
        console = testing::internal::GetCapturedStdout();
    }
    int match(const std::string& keys) {
        buffer = keys;
        dpMatchParam param{buffer.data(), static_cast<int>(keys.size())};
        return MatchDialProcess2(&ctx, &param);
    }

    dialplan_ctx ctx{};
    std::string buffer;
    std::string console;
};

// Patterns by index: {first, last, text} fills indexes first..last.
struct Span {
    int first;
    int last;
    const char* text;
};

std::map<int, std::string> spans(const std::vector<Span>& list) {
    std::map<int, std::string> texts;
    for (const Span& span : list) {
        for (int k = span.first; k <= span.last; ++k) texts[k] = span.text;
    }
    return texts;
}

TEST_F(DialPlanEngineTest, DigitMapsTranslateIntoTheirPatterns) {
    struct Case {
        const char* map;
        const char* main;
        std::vector<Span> partial;
        std::vector<Span> continuation;
        int limit;
    };
    const Case cases[] = {
        {"12|345",
         "^12$|^345$",
         {{1, 1, "^1$|^3$"}, {2, 2, "^12$|^34$"}, {3, 3, "^345$"}},
         {{1, 1, "^1[*#0-9]$|^3[*#0-9]$"}, {2, 2, "^34[*#0-9]$"}},
         3},
        {"9x.",
         "^9[0-9]*$",
         {{1, 1, "^9$"}, {2, 2, "^9[0-9]$|^9[0-9]*$"}, {3, 19, "^9[0-9]*$"}},
         {{1, 1, "^9[*#0-9]$|^9[0-9]*$"}, {2, 18, "^9[0-9]*$"}},
         19},
        {"1x.2x",
         "^1[0-9]*2[0-9]$",
         {{1, 1, "^1$"},
          {2, 2, "^1[0-9]$|^1[0-9]*$|^1[0-9]*2$"},
          {3, 19, "^1[0-9]*$|^1[0-9]*2$|^1[0-9]*2[0-9]$"}},
         {{1, 1, "^1[*#0-9]$|^1[0-9]*$|^1[0-9]*[*#0-9]$"},
          {2, 18, "^1[0-9]*$|^1[0-9]*[*#0-9]$|^1[0-9]*2[*#0-9]$"}},
         19},
        {"(xx|1xx#)",
         "^[0-9][0-9]$|^1[0-9][0-9]\\#$",
         {{1, 1, "^[0-9]$|^1$"},
          {2, 2, "^[0-9][0-9]$|^1[0-9]$"},
          {3, 3, "^1[0-9][0-9]$"},
          {4, 4, "^1[0-9][0-9]\\#$"}},
         {{1, 1, "^[0-9][*#0-9]$|^1[*#0-9]$"},
          {2, 2, "^1[0-9][*#0-9]$"},
          {3, 3, "^1[0-9][0-9][*#0-9]$"}},
         4},
        {"[2-8]xx|0<0:>1x",
         "^[2-8][0-9][0-9]$|^001[0-9]$",
         {{1, 1, "^[2-8]$|^0$"},
          {2, 2, "^[2-8][0-9]$|^00$"},
          {3, 3, "^[2-8][0-9][0-9]$|^001$"},
          {4, 4, "^001[0-9]$"}},
         {{1, 1, "^[2-8][*#0-9]$|^0[*#0-9]$"},
          {2, 2, "^[2-8][0-9][*#0-9]$|^00[*#0-9]$"},
          {3, 3, "^001[*#0-9]$"}},
         4},
        {"*5x|#xx",
         "^\\*5[0-9]$|^\\#[0-9][0-9]$",
         {{1, 1, "^\\*$|^\\#$"},
          {2, 2, "^\\*5$|^\\#[0-9]$"},
          {3, 3, "^\\*5[0-9]$|^\\#[0-9][0-9]$"}},
         {{1, 1, "^\\*[*#0-9]$|^\\#[*#0-9]$"}, {2, 2, "^\\*5[*#0-9]$|^\\#[0-9][*#0-9]$"}},
         3},
        // The empty alternative is kept in the main pattern only; 'T' is ignored; a dot in
        // the first place still gives the limit 19.
        {"12||34",
         "^12$|^$|^34$",
         {{1, 1, "^1$|^3$"}, {2, 2, "^12$|^34$"}},
         {{1, 1, "^1[*#0-9]$|^3[*#0-9]$"}},
         2},
        {"1Tx", "^1[0-9]$", {{1, 1, "^1$"}, {2, 2, "^1[0-9]$"}}, {{1, 1, "^1[*#0-9]$"}}, 2},
        {"x.",
         "^[0-9]*$",
         {{1, 1, "^[0-9]$|^[0-9]*$"}, {2, 19, "^[0-9]*$"}},
         {{1, 18, "^[0-9]*$"}},
         19},
        // Inside brackets: x is a range, A to D go, other letters stay in the plan.
        {"[1xAt]n",
         "^[10-9t][1-9]$",
         {{1, 1, "^[10-9t]$"}, {2, 2, "^[10-9t][1-9]$"}},
         {{1, 1, "^[10-9t][*#0-9]$"}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const dp::PlanTexts texts = dp::translatePlan(c.map);
        ASSERT_TRUE(texts.ok);
        EXPECT_EQ(texts.main, c.main);
        EXPECT_EQ(texts.limit, c.limit);
        std::map<int, std::string> partial;
        std::map<int, std::string> continuation;
        for (int k = 1; k <= texts.limit; ++k) partial[k] = texts.partial[k];
        for (int k = 1; k < texts.limit; ++k) continuation[k] = texts.continuation[k];
        EXPECT_EQ(partial, spans(c.partial));
        EXPECT_EQ(continuation, spans(c.continuation));

        build(c.map);
        EXPECT_EQ(ctx.plan_valid, 1);
        EXPECT_EQ(ctx.max_elements_dialplan, c.limit);
    }
}

TEST_F(DialPlanEngineTest, SimpleTranslationAnchoredOrByPrefix) {
    EXPECT_EQ(dp::translateSimple("12|3x", true).text, "^12$|^3[0-9]$");
    EXPECT_EQ(dp::translateSimple("12|3x", false).text, "^12|^3[0-9]");
    EXPECT_EQ(dp::translateSimple("1+2", true).text, "^1$|^2$");
    // In the simple translation L, S and T go inside brackets too.
    EXPECT_EQ(dp::translateSimple("[1Ls]x", true).text, "^[1][0-9]$");
    EXPECT_FALSE(dp::translateSimple("1q", true).ok);
}

TEST_F(DialPlanEngineTest, DialledKeysAreClassified) {
    struct Case {
        const char* map;
        const char* keys;
        int result;
    };
    const Case cases[] = {
        {"12|345", "1", 3},
        {"12|345", "12", 1},
        {"12|345", "13", 0},
        {"12|345", "34", 3},
        {"12|345", "345", 1},
        {"12|345", "3456", 0},
        {"xx|xxx", "1", 3},
        {"xx|xxx", "12", 2},
        {"xx|xxx", "123", 1},
        {"9x.", "8", 0},
        {"9x.", "9", 2},
        {"9x.", "912345", 2},
        {"(xx|1xx#)", "12", 2},
        {"(xx|1xx#)", "123", 3},
        {"(xx|1xx#)", "123#", 1},
        {"(xx|1xx#)", "12#", 0},
        {"x.#", "12#", 1},
        // A trailing '#' ends a number that is complete without it.
        {"12|345", "34#", 0},
        {"xx|xxx", "12#", 0},
        {"1x|1xx", "1#", 0},
        {"9x.", "95#", 1},
        // An empty text, and more keys than the limit without a match.
        {"12|345", "", 0},
        {"12||34", "", 0},
        {"12|345", "123456", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " / " + c.keys);
        build(c.map);
        EXPECT_EQ(match(c.keys), c.result);
    }
    build("9x.");
    match("95#");
    EXPECT_EQ(buffer.c_str(), std::string("95"));  // the '#' is cut from the dialled text
}

TEST_F(DialPlanEngineTest, MapsThatAreNotValidLeaveNoPlan) {
    const std::string twenty(20, '5');
    const std::vector<std::string> refused = {
        twenty + "5",           // 21 elements
        "1|" + twenty + "5|2",  // in any alternative
        "12q",                  // not a digit-map character
        "[12",                  // ends inside brackets
        "1<2:3",                // no '>'
        "1<2a:3>",              // a source that is not digits
        "1<23>",                // no ':'
        "x.x.x.x.x.x.",         // six dots
        "TTT",                  // no element at all
        "()",
        "<12:01234567890>x",  // an 11-character replace target takes the plan down
        "[]]",                // does not compile
    };
    for (const std::string& map : refused) {
        SCOPED_TRACE(map);
        build(map);
        EXPECT_EQ(ctx.plan_valid, 0);
        EXPECT_EQ(ctx.max_elements_dialplan, 0);
        EXPECT_EQ(ctx.bUseReplaceRule, 0);
        EXPECT_EQ(ctx.compiled_partials, 0u);
        EXPECT_EQ(match("123"), 1);  // without a plan every number passes
    }
    build(twenty);
    EXPECT_EQ(ctx.plan_valid, 1);
    EXPECT_EQ(ctx.max_elements_dialplan, 20);
    build("<12:0123456789>x");
    EXPECT_EQ(ctx.plan_valid, 1);

    // Switched off or empty: no plan either.
    const dialplan_config off{0, "12", 0, "", "", ""};
    InitializeDialPlan(&ctx, &off);
    EXPECT_EQ(ctx.plan_valid, 0);
    build("");
    EXPECT_EQ(ctx.plan_valid, 0);
    EXPECT_EQ(match("5"), 1);
}

TEST_F(DialPlanEngineTest, APlanOfTwentyElementsNeverMatchesOnEmptyPatterns) {
    // The 20-key partial and the 19-key continuation have no alternative to draw from:
    // they must not accept anything.
    const std::string twenty = "1234567890123456789x";
    build(twenty);
    EXPECT_FALSE(ctx.compiled_partials >> 20 & 1u);
    EXPECT_FALSE(ctx.compiled_continuations >> 19 & 1u);
    EXPECT_EQ(match("1234567890123456789"), 3);
    EXPECT_EQ(match("12345678901234567890"), 1);
    EXPECT_EQ(match("99999999999999999999"), 0);
    EXPECT_EQ(match("9999999999999999999#"), 0);
}

TEST_F(DialPlanEngineTest, ReplaceRulesRewritePartOfTheNumber) {
    build("1<2:34>x|<8:0571>xxx|x.");
    ASSERT_EQ(ctx.bUseReplaceRule, 3);
    struct Case {
        const char* number;
        int matched;
        int start;
        int length;
        const char* target;
    };
    const Case cases[] = {
        {"125", 1, 1, 1, "34"}, {"8123", 1, 0, 1, "0571"},
        {"98123", 1, 0, 0, ""},  // the rule without brackets: no change
        {"12", 1, 0, 0, ""},    {"*1", 0, -1, -1, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        int start = -1;
        int length = -1;
        char target[DIALPLAN_MAX_TARGET + 1] = "?";
        EXPECT_EQ(MatchReplaceRuleProcess(&ctx, c.number, &start, &length, target), c.matched);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length, c.length);
        EXPECT_STREQ(target, c.target);
    }
    EXPECT_EQ(checkMatchRuleWithoutDot(&ctx, "8123"), 1);
    EXPECT_EQ(checkMatchRuleWithoutDot(&ctx, "98123"), 0);  // only the dotted rule matches
    EXPECT_EQ(ctx.replace_list->inculde_dot, 0);
    EXPECT_EQ(ctx.replace_list->next->next->inculde_dot, 1);
}

TEST_F(DialPlanEngineTest, SpecialAndUnsetPrefixPlans) {
    build("0x.|[1-9]xxxxxxx", "911|112", "9", "0x.");
    EXPECT_EQ(ctx.special_valid, 1);
    EXPECT_EQ(match("112"), 1);  // complete at once, although the plan could wait
    EXPECT_EQ(match("113"), 3);
    EXPECT_EQ(UnsetPrefixMatch(&ctx, "0123"), 1);
    EXPECT_EQ(UnsetPrefixMatch(&ctx, "01"), 1);
    EXPECT_EQ(UnsetPrefixMatch(&ctx, "8123"), 0);

    build("0x.", "91.", "", "0x.");  // a special plan with '.' is not compiled
    EXPECT_EQ(ctx.special_valid, 0);
    EXPECT_EQ(ctx.unset_prefix_valid, 0);  // no line prefix: no unset-prefix plan
    build("0x.", "9|", "9", "q");
    EXPECT_EQ(ctx.special_valid, 1);
    EXPECT_EQ(ctx.unset_prefix_valid, 0);

    EXPECT_EQ(IsAllDigits("0123"), 1);
    EXPECT_EQ(IsAllDigits(""), 1);
    EXPECT_EQ(IsAllDigits("12#"), 0);
}

TEST_F(DialPlanEngineTest, LinesOutOfRangeAreRefused) {
    const dialplan_config config{1, "12", 0, "", "", ""};
    g_MaxVoIPPorts = 1;
    testing::internal::CaptureStdout();
    InitializeChannelDialPlan(1, &config);
    FreeChannelDialPlan(-1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Invalid chid for dial plan initialization!\n"
              "Invalid chid for dial plan initialization!\n");
    EXPECT_EQ(GetChannelDialPlan(1), nullptr);
    InitializeChannelDialPlan(0, &config);
    EXPECT_EQ(GetChannelDialPlan(0)->plan_valid, 1);
    FreeChannelDialPlan(0);
    EXPECT_EQ(GetChannelDialPlan(0)->plan_valid, 0);
}

// Bytes in use on the heap; 0 where the allocator does not say (sanitizer builds).
std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

std::string sampleMap() {
    std::ifstream in(std::string(ONU_SOURCE_DIR) + "/samples/voip/digitmap.txt");
    std::string map;
    std::getline(in, map);
    return map;
}

TEST_F(DialPlanEngineTest, ReinitialisingLeavesNothingOfTheFormerPlan) {
    const std::string sample = sampleMap();
    ASSERT_FALSE(sample.empty());
    const dialplan_config full{1, sample.c_str(), 1, "112", "0", "00x."};
    const dialplan_config other{1, "9x.|<1:22>x", 0, "", "", ""};
    int special = 0;
    int unsetPrefix = 0;
    auto rounds = [&](int count) {
        for (int round = 0; round < count; ++round) {
            InitializeDialPlan(&ctx, &full);
            special += ctx.special_valid;
            InitializeDialPlan(&ctx, &other);
            special += ctx.special_valid;
            unsetPrefix += ctx.unset_prefix_valid;
        }
        ReleaseDialPlan(&ctx);
        return heapInUse();
    };
    // The first rounds settle what the C library keeps for reuse; after them the heap
    // must not grow with the rounds (the sample's plan alone takes half a megabyte).
    // LeakSanitizer checks the sanitizer build exactly.
    const std::size_t settled = rounds(30);
    const std::size_t later = rounds(30);
    EXPECT_LT(later, settled + 16 * 1024);
    EXPECT_EQ(special, 60);
    EXPECT_EQ(unsetPrefix, 0);
}

TEST_F(DialPlanEngineTest, PatternsStayWithinTheLineBudget) {
    // Legal maps (at most 4098 characters) whose patterns would take far more than the
    // budget, or one pattern over the pattern limit: refused before anything is compiled.
    std::string numbers;
    for (int i = 0; i < 190; ++i)
        numbers += (i ? "|" : "") + std::string("1234567890123456789") + char('0' + i % 10);
    std::string dots;
    for (int i = 0; i < 3; ++i)
        dots += (i ? "|" : "") + std::string("x.x.x.x.x.xxxxxxxx") + char('0' + i);
    for (const std::string& map : {numbers, dots}) {
        ASSERT_LE(map.size(), static_cast<std::size_t>(MAX_DIALPLAN_LENGTH));
        const std::size_t before = heapInUse();
        build(map);
        const std::size_t grown = heapInUse() - before;
        EXPECT_EQ(ctx.plan_valid, 0);
        EXPECT_EQ(ctx.generated_bytes, 0u);
        EXPECT_LT(grown, dp::kDialPlanTextBudget);
        EXPECT_NE(console.find("dialplan is not valid!"), std::string::npos);
    }
    // The heaviest single alternative still fits.
    ReleaseDialPlan(&ctx);
    std::size_t start = heapInUse();
    build("x.x.x.x.x.xxxxxxxxxx");
    EXPECT_EQ(ctx.plan_valid, 1);
    EXPECT_LE(ctx.generated_bytes, dp::kDialPlanTextBudget);
    std::printf("heaviest admitted map: %zu bytes of patterns, %zu bytes of heap\n",
                ctx.generated_bytes, heapInUse() - start);

    ReleaseDialPlan(&ctx);
    start = heapInUse();
    build(sampleMap());
    EXPECT_EQ(ctx.plan_valid, 1);
    std::printf("sample digit map: %zu bytes of patterns, %zu bytes of heap\n", ctx.generated_bytes,
                heapInUse() - start);
}

}  // namespace
