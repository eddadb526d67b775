// Dial plan costs: building a line's plan (time and heap of the compiled expressions) for
// the sample digit map and for the heaviest map the budget admits, and classifying keys.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <string>

#include "callmgr/debug_mask.h"
#include "callmgr/dialplan.h"

namespace {

std::string sampleMap() {
    std::ifstream in(std::string(ONU_SOURCE_DIR) + "/samples/voip/digitmap.txt");
    std::string map;
    std::getline(in, map);
    return map;
}

void buildPlan(benchmark::State& state, const std::string& map) {
    qlx_debug_mask = 0;
    const dialplan_config config{1, map.c_str(), 0, "", "", ""};
    dialplan_ctx ctx{};
    std::size_t heap = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        InitializeDialPlan(&ctx, &config);
        heap = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(ctx.plan_valid);
        ReleaseDialPlan(&ctx);
    }
    InitializeDialPlan(&ctx, &config);
    state.counters["pattern_bytes"] = static_cast<double>(ctx.generated_bytes);
    state.counters["heap_bytes"] = static_cast<double>(heap);
    ReleaseDialPlan(&ctx);
}

void BM_BuildSamplePlan(benchmark::State& state) {
    buildPlan(state, sampleMap());
}
BENCHMARK(BM_BuildSamplePlan)->Unit(benchmark::kMicrosecond);

void BM_BuildHeaviestAdmittedPlan(benchmark::State& state) {
    buildPlan(state, "x.x.x.x.x.xxxxxxxxxx");
}
BENCHMARK(BM_BuildHeaviestAdmittedPlan)->Unit(benchmark::kMicrosecond);

// Classifies a national number key by key, as the line does while the user dials.
void BM_ClassifyKeys(benchmark::State& state) {
    qlx_debug_mask = 0;
    const std::string map = sampleMap();
    const dialplan_config config{1, map.c_str(), 0, "", "", ""};
    dialplan_ctx ctx{};
    InitializeDialPlan(&ctx, &config);
    const std::string number = "030123456789";
    for (auto _ : state) {
        for (std::size_t n = 1; n <= number.size(); ++n) {
            std::string keys = number.substr(0, n);
            dpMatchParam param{keys.data(), static_cast<int>(n)};
            benchmark::DoNotOptimize(MatchDialProcess2(&ctx, &param));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * number.size()));
    ReleaseDialPlan(&ctx);
}
BENCHMARK(BM_ClassifyKeys)->Unit(benchmark::kMicrosecond);

}  // namespace
