// The dial plan engine: each line's digit map compiled into its main, partial and
// continuation patterns with the special and unset-prefix plans, and the classification of
// the keys dialled so far.
#include "callmgr/dialplan.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/voip_ports.h"
#include "dialplan_log.h"
#include "dialplan_patterns.h"

namespace dp = callmgr::dialplan;
using dp::detail::compile;
using dp::detail::matches;
using dp::detail::validLine;

namespace {

// Patterns are logged only below this length.
constexpr std::size_t kLoggedPattern = 1000;

// Static storage starts zeroed, so each valid flag and bit mask reads as "nothing compiled" and
// the release that opens the first build has no expression to free.
dialplan_ctx g_plans[DIALPLAN_MAX_LINES];

// The range test comes before the shift because k may be a raw key count of any size. Bit 0 is not
// used: plan_valid tracks the main pattern instead.
bool partialCompiled(const dialplan_ctx* ctx, int k) {
    return k >= 1 && k < DIALPLAN_PARTIALS && (ctx->compiled_partials >> k & 1u);
}
// Bit k belongs to pRegex_X[k - 1], so k = 19 is the last value that still has an array slot
// (index 18).
bool continuationCompiled(const dialplan_ctx* ctx, int k) {
    return k >= 1 && k <= DIALPLAN_CONTINUATIONS && (ctx->compiled_continuations >> k & 1u);
}

// Releases the main, partial and continuation patterns.
void releasePlanPatterns(dialplan_ctx* ctx) {
    // regfree() may only be given an expression that regcomp() filled, so the flag and the two
    // masks decide what is freed here.
    if (ctx->plan_valid) regfree(&ctx->pRegex[0]);
    for (int k = 1; k < DIALPLAN_PARTIALS; ++k) {
        if (partialCompiled(ctx, k)) regfree(&ctx->pRegex[k]);
    }
    for (int k = 1; k <= DIALPLAN_CONTINUATIONS; ++k) {
        if (continuationCompiled(ctx, k)) regfree(&ctx->pRegex_X[k - 1]);
    }
    // Clearing the masks and the flag after freeing makes a second release harmless; left set,
    // they would lead to a double free.
    ctx->compiled_partials = 0;
    ctx->compiled_continuations = 0;
    ctx->plan_valid = 0;
    ctx->max_elements_dialplan = 0;
}

void releaseCompanions(dialplan_ctx* ctx) {
    if (ctx->unset_prefix_valid) regfree(&ctx->unset_prefix_plan);
    if (ctx->special_valid) regfree(&ctx->special_plan);
    ctx->unset_prefix_valid = 0;
    ctx->special_valid = 0;
}

// The format must take an int and then a string, in that order.
void logPattern(const char* format, int k, const std::string& text) {
    if (text.size() < kLoggedPattern) DIALPLAN_LOG(format, k, text.c_str());
}

// Compiles the plan's patterns; an empty partial or continuation text stays uncompiled
// and never matches. False (everything released) when one does not compile.
bool compilePlan(dialplan_ctx* ctx, const dp::PlanTexts& texts) {
    if (!compile(&ctx->pRegex[0], texts.main, "pRegex[0]")) return false;
    ctx->plan_valid = 1;  // the main pattern is compiled: released with the plan
    if (texts.main.size() < kLoggedPattern) DIALPLAN_LOG("pRegex[0]:%s: \n", texts.main.c_str());
    for (int k = 1; k <= texts.limit && k < DIALPLAN_PARTIALS; ++k) {
        // An empty expression must not reach regcomp(), since it could match any text instead of
        // none; the clear bit is what makes it "never match".
        if (texts.partial[k].empty()) continue;
        char label[32];
        std::snprintf(label, sizeof label, "pRegex[%d]", k);
        // On a failure here the patterns compiled so far stay recorded in plan_valid and the
        // masks, and InitializeDialPlan() then frees exactly those through releasePlanPatterns().
        if (!compile(&ctx->pRegex[k], texts.partial[k], label)) return false;
        ctx->compiled_partials |= 1u << k;
        logPattern("pRegex[%d]:%s: \n", k, texts.partial[k]);
    }
    // Stops one short of the limit, because no key may follow the last one. With a limit of 20 the
    // last k is 19, stored in pRegex_X[18].
    for (int k = 1; k < texts.limit && k <= DIALPLAN_CONTINUATIONS; ++k) {
        if (texts.continuation[k].empty()) continue;
        char label[32];
        std::snprintf(label, sizeof label, "pRegex_X[%d]", k);
        if (!compile(&ctx->pRegex_X[k - 1], texts.continuation[k], label)) return false;
        ctx->compiled_continuations |= 1u << k;
        logPattern("pRegex_X[%d]:%s: \n", k, texts.continuation[k]);
    }
    return true;
}

// A companion plan (special: anchored; unset-prefix: prefix mode). True when compiled.
bool compileCompanion(dialplan_ctx* ctx, regex_t* expression, const char* text, bool anchored,
                      const char* label) {
    if (!text || !*text) return false;
    const dp::SimpleText pattern = dp::translateSimple(text, anchored);
    if (!pattern.ok) {
        DIALPLAN_LOG("dialplan is not valid!\n");
        return false;
    }
    // Checked before compiling, against everything counted so far, so an oversized companion costs
    // no heap. Only the companion is lost then; the main plan stays in use.
    if (ctx->generated_bytes + pattern.text.size() > dp::kDialPlanTextBudget) {
        DIALPLAN_LOG("dial plan needs more than %zu bytes of patterns: %s not compiled\n",
                     dp::kDialPlanTextBudget, label);
        return false;
    }
    if (!compile(expression, pattern.text, label)) return false;
    ctx->generated_bytes += pattern.text.size();
    return true;
}

}  // namespace

namespace callmgr::dialplan::detail {

bool validLine(int chid) {
    // Both bounds are needed: g_MaxVoIPPorts is the number of ports in use, DIALPLAN_MAX_LINES the
    // size of g_plans.
    if (chid >= 0 && chid < g_MaxVoIPPorts && chid < DIALPLAN_MAX_LINES) return true;
    std::printf("Invalid chid for dial plan initialization!\n");
    return false;
}

bool compile(regex_t* expression, const std::string& text, const char* label) {
    // REG_NOSUB suits matches(), which asks only for yes or no and passes no match array.
    const int error = regcomp(expression, text.c_str(), REG_EXTENDED | REG_NOSUB);
    if (error == 0) return true;
    char reason[128];
    regerror(error, expression, reason, sizeof reason);  // a failed compile holds nothing
    std::printf("%s: pattern '%s' \n", label, reason);
    return false;
}

bool matches(const regex_t* expression, const char* text) {
    // Any nonzero result counts as no match, including an error such as regexec() running out of
    // memory.
    return regexec(expression, text, 0, nullptr, 0) == 0;
}

}  // namespace callmgr::dialplan::detail

// The context must be zeroed or already built once: the flags in it choose what is freed, so
// uninitialised memory would send stray pointers to regfree().
extern "C" void ReleaseDialPlan(dialplan_ctx* ctx) {
    if (!ctx) return;
    ctx->second_dialtone_count = 0;
    dp::detail::releaseReplaceRules(ctx);
    releasePlanPatterns(ctx);
    releaseCompanions(ctx);
    ctx->generated_bytes = 0;
}

extern "C" void InitializeDialPlan(dialplan_ctx* ctx, const dialplan_config* config) {
    if (!ctx) return;
    // Releasing comes before the config test, so a null config leaves the context with an empty
    // plan rather than the old one.
    ReleaseDialPlan(ctx);
    if (!config) return;
    const char* digitmap = config->digitmap ? config->digitmap : "";
    // With the map switched off, empty or not valid, plan_valid stays 0 and MatchDialProcess2()
    // answers full match for any keys.
    if (config->enable) {
        DIALPLAN_LOG("dial plan len =%d\n", static_cast<int>(std::strlen(digitmap)));
        if (*digitmap) {
            const dp::PlanTexts texts = dp::translatePlan(digitmap);
            if (!texts.ok) {
                std::printf("dialplan is not valid!\n");
            } else if (compilePlan(ctx, texts)) {
                ctx->max_elements_dialplan = texts.limit;
                // This assignment starts the byte count, so it has to precede the companions and
                // replace rules, which add to it.
                ctx->generated_bytes = texts.bytes;
            } else {
                releasePlanPatterns(ctx);
            }
        }
        DIALPLAN_LOG("maxdiallen=%d\n", ctx->max_elements_dialplan);
    }
    // A special plan holding '.' is ignored as a whole. One that compiles is still consulted only
    // while plan_valid is set, because MatchDialProcess2() tests that first.
    if (config->special_enable && config->special_plan && !std::strchr(config->special_plan, '.')) {
        ctx->special_valid =
            compileCompanion(ctx, &ctx->special_plan, config->special_plan, true, "special plan");
    }
    if (ctx->plan_valid) {
        // The subtraction cannot wrap: the translation is held to the budget and
        // compileCompanion() refuses whatever would pass it. The special plan has already taken
        // its share, so the rules get the rest.
        const std::size_t left = dp::kDialPlanTextBudget - ctx->generated_bytes;
        ctx->generated_bytes += dp::detail::buildReplaceRules(ctx, digitmap, left);
        if (ctx->bUseReplaceRule == 0) {
            // A map whose rules cannot all be built is no plan at all.
            ctx->second_dialtone_count = 0;
            releasePlanPatterns(ctx);
            if (ctx->unset_prefix_valid) regfree(&ctx->unset_prefix_plan);
            ctx->unset_prefix_valid = 0;
        }
    }
    // Built last, from what remains of the budget, and independent of plan_valid, so it works
    // without a digit map. In prefix mode a pattern such as '^12' also matches 1234.
    if (config->dial_prefix && *config->dial_prefix) {
        ctx->unset_prefix_valid = compileCompanion(ctx, &ctx->unset_prefix_plan,
                                                   config->prefix_rule, false, "unset prefix");
    }
    DIALPLAN_LOG("=== Dial Plan Initialization Summary (%p) ===\n", static_cast<void*>(ctx));
    DIALPLAN_LOG("Replace rule: %d\n", ctx->bUseReplaceRule);
    DIALPLAN_LOG("Dial plan: %d\n", ctx->plan_valid);
    DIALPLAN_LOG("Partial Match Dial Plan: %d\n", ctx->partial_plan_valid);
    DIALPLAN_LOG("Unset prefix: %d\n", ctx->unset_prefix_valid);
    DIALPLAN_LOG("------------------------\n");
}

extern "C" dialplan_ctx* GetChannelDialPlan(int chid) {
    // Refuses silently, unlike validLine(). The null may be passed on to MatchDialProcess2(),
    // which treats it as a line without a plan.
    if (chid < 0 || chid >= g_MaxVoIPPorts || chid >= DIALPLAN_MAX_LINES) return nullptr;
    return &g_plans[chid];
}

extern "C" void InitializeChannelDialPlan(int chid, const dialplan_config* config) {
    if (!validLine(chid)) return;
    InitializeDialPlan(&g_plans[chid], config);
}

extern "C" void FreeChannelDialPlan(int chid) {
    if (!validLine(chid)) return;
    ReleaseDialPlan(&g_plans[chid]);
}

// Tries the special plan, the main pattern, the partial pattern for n keys and last the trailing
// '#'. nDialDataLen must be the length of the text, since it selects the pattern while the text
// itself is matched. With alternatives 12 and 12x and a limit of 3, key 1 gives 3 (partial), 12
// gives 2 (full, may go on) and 123 gives 1 (full).
extern "C" int MatchDialProcess2(dialplan_ctx* ctx, dpMatchParam* param) {
    if (!ctx || !ctx->plan_valid) {
        DIALPLAN_LOG("Not use Dial Plan!\n");
        return DIALPLAN_FULL_MATCH;
    }
    if (!param || !param->pDialData || !*param->pDialData || param->nDialDataLen <= 0) {
        return DIALPLAN_NO_MATCH;
    }
    char* text = param->pDialData;
    const int n = param->nDialDataLen;
    const int limit = ctx->max_elements_dialplan;
    if (ctx->special_valid) {
        DIALPLAN_LOG(" use special Dial Plan!\n");
        // Tested before the main pattern so that a special number is complete at once, even where
        // a longer number could still match.
        if (matches(&ctx->special_plan, text)) return DIALPLAN_FULL_MATCH;
    }
    const bool full = matches(&ctx->pRegex[0], text);
    DIALPLAN_LOG("pdpMatchParam ->pDialData=%s, nDialDataLen=%d\n", text, n);
    if (full) {
        DIALPLAN_LOG("MatchDialProcess2 z=0 match \n");
        // At the limit no further key is expected, so the continuation test is skipped and the
        // number can go out without waiting.
        if (n >= limit) {
            DIALPLAN_LOG("max length match\n");
            DIALPLAN_LOG("Do Action: dial out.\n");
            return DIALPLAN_FULL_MATCH;
        }
        // Could one more key still match? The last key stands in for it.
        std::string longer(text);
        // Keys 12 become 122 and are tested against pRegex_X[1]. Calling back() needs a non-empty
        // text, which the check at the top ensures.
        longer += longer.back();
        if (continuationCompiled(ctx, n) && matches(&ctx->pRegex_X[n - 1], longer.c_str())) {
            DIALPLAN_LOG("full match + partial Match\n");
            return DIALPLAN_FULL_AND_PARTIAL_MATCH;
        }
        DIALPLAN_LOG("only full match \n");
        return DIALPLAN_FULL_MATCH;
    }
    // The compiled test keeps regexec() away from slots that were never filled, and also rejects
    // an n outside the array.
    if (n <= limit && partialCompiled(ctx, n) && matches(&ctx->pRegex[n], text)) {
        DIALPLAN_LOG("only  partial Match\n");
        return DIALPLAN_PARTIAL_MATCH;
    }
    // A trailing '#' may end a number that is otherwise complete.
    const std::size_t length = std::strlen(text);
    DIALPLAN_LOG("suffix:%s\n", text + length - 1);
    if (text[length - 1] == '#') {
        // The cut is made in the caller's buffer, so pDialData must point to writable memory.
        text[length - 1] = '\0';
        if (n <= limit && partialCompiled(ctx, n) && matches(&ctx->pRegex[n], text)) {
            DIALPLAN_LOG("only full match \n");
            return DIALPLAN_FULL_MATCH;
        }
    }
    DIALPLAN_LOG(" no full match,no partial Match\n");
    return DIALPLAN_NO_MATCH;
}

extern "C" int UnsetPrefixMatch(dialplan_ctx* ctx, const char* number) {
    // The valid flag is tested before the match because the expression is unusable until compiled.
    return ctx && number && ctx->unset_prefix_valid && matches(&ctx->unset_prefix_plan, number) ? 1
                                                                                                : 0;
}

extern "C" int IsAllDigits(const char* text) {
    // Null answers 0, whereas an empty text passes the loop untouched and answers 1.
    if (!text) return 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return 0;
    }
    return 1;
}
