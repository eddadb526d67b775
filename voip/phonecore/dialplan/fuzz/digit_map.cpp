// Fuzz target: any text as a line's digit map, special plan and unset-prefix plan, and any
// keys dialled against the plan. Nothing may crash, and the plan's pattern text stays
// within the line's budget.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "callmgr/debug_mask.h"
#include "callmgr/dialplan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qlx_debug_mask = 0;
    // Parts separated by NUL: digit map, special plan, unset-prefix plan, dialled keys...
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    while (parts.size() < 4) parts.emplace_back();
    dialplan_ctx ctx{};
    const dialplan_config config{1, parts[0].c_str(), 1, parts[1].c_str(), "9", parts[2].c_str()};
    InitializeDialPlan(&ctx, &config);
    if (ctx.generated_bytes > callmgr::dialplan::kDialPlanTextBudget) std::abort();
    if (ctx.plan_valid && (ctx.max_elements_dialplan < 1 || ctx.max_elements_dialplan > 20)) {
        std::abort();
    }
    for (size_t i = 3; i < parts.size(); ++i) {
        std::string keys = parts[i];
        dpMatchParam param{keys.data(), static_cast<int>(keys.size())};
        const int result = MatchDialProcess2(&ctx, &param);
        if (result < 0 || result > 3) std::abort();
        int start = 0;
        int length = 0;
        char target[DIALPLAN_MAX_TARGET + 1];
        if (MatchReplaceRuleProcess(&ctx, keys.c_str(), &start, &length, target) == 1 &&
            (start < 0 || length < 0)) {
            std::abort();
        }
        checkMatchRuleWithoutDot(&ctx, keys.c_str());
        UnsetPrefixMatch(&ctx, keys.c_str());
    }
    ReleaseDialPlan(&ctx);
    return 0;
}
