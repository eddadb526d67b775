// The replace rules of a line's plan: one rule per alternative of the digit map, some of
// which rewrite part of the number ('1<2:34>x' turns 125 into 1345).
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "callmgr/dialplan.h"
#include "dialplan_log.h"
#include "dialplan_patterns.h"

namespace callmgr::dialplan::detail {
namespace {

// One piece of the list as a rule; null when the piece is refused. `bytes` grows by the
// rule's pattern text, which must stay within `budget`.
dialplan_replace_rule* buildRule(std::string_view piece, std::size_t& bytes, std::size_t budget) {
    std::string text(piece);
    int start = 0;
    int sourceLength = 0;
    std::string target;
    // Traced for 1<2:34>x: open is 1, colon 3 and close 6, so start is 1, sourceLength 1 and
    // target "34". The text left for the pattern is 12x, which becomes ^12[0-9]$.
    const std::size_t open = piece.find('<');
    if (open != std::string_view::npos) {
        const std::size_t colon = piece.find(':', open);
        // A missing colon makes close npos as well, so the one test below catches either missing
        // mark.
        const std::size_t close = colon == std::string_view::npos ? colon : piece.find('>', colon);
        if (close == std::string_view::npos ||
            close - colon - 1 > static_cast<std::size_t>(DIALPLAN_MAX_TARGET)) {
            DIALPLAN_LOG("dialplan format is not valid![%s] %d \n", "ParseReplaceList", 1);
            return nullptr;
        }
        start = static_cast<int>(open);
        sourceLength = static_cast<int>(colon - open - 1);
        target = std::string(piece.substr(colon + 1, close - colon - 1));
        // Only the first '<' group is taken out and can rewrite the number. A later group stays in
        // the text, and the translation keeps just its source digits: <1:2>3<4:5> gives the
        // pattern ^134$ with the target 2.
        text = std::string(piece.substr(0, open)) +
               std::string(piece.substr(open + 1, colon - open - 1)) +
               std::string(piece.substr(close + 1));
    }
    const SimpleText pattern = translateSimple(text, true);
    if (!pattern.ok) {
        std::printf("dialplan is not valid!\n");
        return nullptr;
    }
    // A rule that lands exactly on the budget is still accepted. bytes itself grows only after the
    // expression has compiled.
    if (bytes + pattern.text.size() > budget) {
        DIALPLAN_LOG("dial plan needs more than %zu bytes of patterns: not valid\n", budget);
        return nullptr;
    }
    // The empty braces leave next null, which is what ends the list once this rule is its last
    // one.
    auto* rule = new (std::nothrow) dialplan_replace_rule{};
    if (!rule) {
        DIALPLAN_LOG("No enough memory for Dial Plan![%s] %d \n", "ParseReplaceList", 2);
        return nullptr;
    }
    // The dot is looked for in the text without the target, so a '.' in the replacement does not
    // mark the rule as open-ended.
    rule->inculde_dot = text.find('.') != std::string::npos ? 1 : 0;
    std::snprintf(rule->p_replace_target, sizeof rule->p_replace_target, "%s", target.c_str());
    rule->p_replace_soure_length = sourceLength;
    rule->p_replace_start = start;
    DIALPLAN_LOG("inculde_dot=%d\n", rule->inculde_dot);
    DIALPLAN_LOG("p_replace_start=%d\n", rule->p_replace_start);
    DIALPLAN_LOG("p_replace_target=%s\n", rule->p_replace_target);
    DIALPLAN_LOG("p_replace_rule=%s\n", text.c_str());
    DIALPLAN_LOG("p_replace_soure_length=%d\n", rule->p_replace_soure_length);
    // A rule whose expression failed to compile is deleted here without regfree. Every rule that
    // reaches the list therefore holds a compiled expression, as releaseReplaceRules expects.
    if (!compile(&rule->expression, pattern.text, "RegularEx")) {
        delete rule;
        return nullptr;
    }
    bytes += pattern.text.size();
    return rule;
}

}  // namespace

void releaseReplaceRules(dialplan_ctx* ctx) {
    dialplan_replace_rule* rule = ctx->replace_list;
    while (rule) {
        // next must be read before the rule is deleted.
        dialplan_replace_rule* next = rule->next;
        regfree(&rule->expression);
        delete rule;
        rule = next;
    }
    ctx->replace_list = nullptr;
    ctx->bUseReplaceRule = 0;
}

std::size_t buildReplaceRules(dialplan_ctx* ctx, const char* digitmap, std::size_t budget) {
    // The old rules go first, so a digit map that is empty, too long or refused leaves the line
    // with no rules. This also means replace_list must be null or a valid list before the first
    // call.
    releaseReplaceRules(ctx);
    std::string_view text = digitmap ? digitmap : "";
    if (text.empty()) return 0;
    if (text.size() > MAX_DIALPLAN_LENGTH) {
        DIALPLAN_LOG("len > MAX_DIALPLAN_LENGTH [%s] %d \n", "ParseReplaceList", 3);
        return 0;
    }
    // The outer parentheses are removed before splitting because p_replace_start counts characters
    // of the piece: in (1<2:34>x) the opening one would move the start from 1 to 2.
    if (text.front() == '(') {
        text.remove_prefix(1);
        if (!text.empty() && text.back() == ')') text.remove_suffix(1);
    }
    std::size_t bytes = 0;
    int count = 0;
    // tail points at the link to fill next, so rules are appended in digit map order. That order
    // matters, as findRule stops at the first rule accepted.
    dialplan_replace_rule** tail = &ctx->replace_list;
    while (!text.empty()) {
        // Only '|' splits the list. A piece such as 1+2 stays one rule, whose pattern becomes
        // ^1$|^2$.
        const std::size_t bar = text.find('|');
        const std::string_view piece = text.substr(0, bar);
        text = bar == std::string_view::npos ? std::string_view() : text.substr(bar + 1);
        // Empty alternatives, as in 12||13, produce no rule and are not counted.
        if (piece.empty()) continue;
        DIALPLAN_LOG("processing %.*s \n", static_cast<int>(piece.size()), piece.data());
        dialplan_replace_rule* rule = buildRule(piece, bytes, budget);
        if (!rule) {
            // One refused piece drops the whole list, so a line has either all its rules or none.
            releaseReplaceRules(ctx);
            DIALPLAN_LOG("parse new replace entry fail [%s] %d \n", "ParseReplaceList", 4);
            return 0;
        }
        *tail = rule;
        tail = &rule->next;
        ++count;
        DIALPLAN_LOG("parse new replace entry success:number_of_replace=%d\n\n", count);
    }
    // The count is set only once the list is complete; until then it stays at the 0 that
    // releaseReplaceRules left.
    ctx->bUseReplaceRule = count;
    return bytes;
}

}  // namespace callmgr::dialplan::detail

using callmgr::dialplan::detail::matches;

namespace {

// Walks the rules in list order (at most bUseReplaceRule of them) and hands each one that
// matches the whole number, with its 1-based index, to `take`, until `take` says true;
// that rule, or null ("replace entry is NULL").
template <typename Take>
const dialplan_replace_rule* findRule(const dialplan_ctx* ctx, const char* number, Take take) {
    if (!ctx || !number || ctx->bUseReplaceRule == 0) return nullptr;
    DIALPLAN_LOG("me ->bUseReplaceRule=%d\n", ctx->bUseReplaceRule);
    int i = 0;
    for (const dialplan_replace_rule* rule = ctx->replace_list; rule && i < ctx->bUseReplaceRule;
         rule = rule->next) {
        ++i;
        // take is asked only about rules that match, and a false answer moves the search on to the
        // next rule.
        if (matches(&rule->expression, number) && take(*rule, i)) return rule;
    }
    DIALPLAN_LOG("replace entry is NULL\n");
    return nullptr;
}

}  // namespace

// The first matching rule wins, even one that rewrites nothing: with 125|1<2:34>x the number 125
// stops at the first rule and stays unchanged. When the answer is 0 the outputs are not written,
// and each of them may be null.
extern "C" int MatchReplaceRuleProcess(dialplan_ctx* ctx, const char* number, int* start,
                                       int* source_length, char* target) {
    const dialplan_replace_rule* rule =
        findRule(ctx, number, [](const dialplan_replace_rule& found, int i) {
            DIALPLAN_LOG("MatchReplaceRuleProcess match i=%d target =%s\n", i,
                         found.p_replace_target);
            DIALPLAN_LOG("*idx_start=%d  *idx_end=%d\n", found.p_replace_start,
                         found.p_replace_soure_length);
            return true;
        });
    if (!rule) return 0;
    if (start) *start = rule->p_replace_start;
    if (source_length) *source_length = rule->p_replace_soure_length;
    // The whole field is copied, not just the text, so target must be at least as large as
    // p_replace_target.
    if (target) std::memcpy(target, rule->p_replace_target, sizeof rule->p_replace_target);
    return 1;
}

// Returns 1 when some rule without a dot matches the whole number. With 12x.|12x the number 125
// matches both rules; the first is skipped and the second gives 1.
extern "C" int checkMatchRuleWithoutDot(dialplan_ctx* ctx, const char* number) {
    // Rules with a dot are passed over.
    return findRule(ctx, number,
                    [](const dialplan_replace_rule& found, int i) {
                        DIALPLAN_LOG("get RuleIndex match i=%d  inculde_dot=%d\n", i,
                                     found.inculde_dot);
                        return found.inculde_dot == 0;
                    })
               ? 1
               : 0;
}
