// Benchmarks of the SIP text layer over the SIP corpus: messages parsed per second, and
// parsed and serialized per second, with the allocations each message costs.
//
// The corpus folder is the first argument that is not a flag, or
// ../shared/bench/sip/corpus beside the source tree:
//   build/release/voip/sipcore/sipcore_bench [corpus-folder] [--benchmark_...]
// Timing runs with the allocator the SIP layers ship with; the allocations per message
// come from one extra pass under counting hooks, outside the timed loop.
//
// A fixed number of passes without the benchmark library, timed as a whole (for runs
// side by side with the yardstick, scripts/bench-sip.sh) or under an instruction counter
// (repeatable on a loaded machine; compare N passes with 1 pass to leave out start-up):
//   sipcore_bench [corpus-folder] --passes=N [--parse-only]
//   valgrind --tool=callgrind sipcore_bench [corpus-folder] --passes=N [--parse-only]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sipcore/alloc.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipcore/serializer.h"

namespace {

std::string g_corpus_dir = ONU_SOURCE_DIR "/../shared/bench/sip/corpus";

std::vector<std::string> loadCorpus() {
    std::vector<std::string> messages;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(g_corpus_dir, ec))
        if (entry.path().extension() == ".sip") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        messages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return messages;
}

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> messages = loadCorpus();
    return messages;
}

// One message through the text layer: parse, and serialize when asked. False when the
// message does not parse or serialize.
bool process(const std::string& text, bool serialize) {
    sipc_message_record* m = nullptr;
    if (sipc_message_create(&m) != 0) return false;
    bool ok = sipc_message_parse_text(m, text.data(), text.size()) == 0;
    if (ok && serialize) {
        char* out = nullptr;
        std::size_t length = 0;
        ok = sipc_message_format(m, &out, &length) == 0;
        benchmark::DoNotOptimize(out);
        sipc_mem_release(out);
    }
    sipc_message_destroy(m);
    return ok;
}

// Counting hooks: every allocation of the SIP layers passes through them.
long g_allocations = 0;
void* countingAlloc(std::size_t size) {
    ++g_allocations;
    return std::malloc(size);
}
void* countingRealloc(void* memory, std::size_t size) {
    ++g_allocations;
    return std::realloc(memory, size);
}

// Allocations (and reallocations) per message over one pass of the corpus.
double allocationsPerMessage(bool serialize) {
    sipc_alloc_hooks_set(countingAlloc, countingRealloc, std::free);
    g_allocations = 0;
    for (const std::string& text : corpus()) process(text, serialize);
    sipc_alloc_hooks_set(nullptr, nullptr, nullptr);
    return static_cast<double>(g_allocations) / static_cast<double>(corpus().size());
}

void run(benchmark::State& state, bool serialize) {
    if (corpus().empty()) {
        state.SkipWithError(("no .sip files in " + g_corpus_dir).c_str());
        return;
    }
    for (const std::string& text : corpus()) {
        if (!process(text, serialize)) {
            state.SkipWithError("a corpus message does not parse or serialize");
            return;
        }
    }
    long messages = 0;
    for (auto _ : state) {
        for (const std::string& text : corpus()) process(text, serialize);
        messages += static_cast<long>(corpus().size());
    }
    state.SetItemsProcessed(messages);
    state.counters["allocs_per_msg"] = allocationsPerMessage(serialize);
}

void BM_Parse(benchmark::State& state) {
    run(state, false);
}
void BM_ParseSerialize(benchmark::State& state) {
    run(state, true);
}
BENCHMARK(BM_Parse);
BENCHMARK(BM_ParseSerialize);

// Fixed passes over the corpus, timed by the wall clock, also for an instruction counter;
// 0, or 1 when a message fails.
int runPasses(long passes, bool serialize) {
    if (corpus().empty()) {
        std::fprintf(stderr, "no .sip files in %s\n", g_corpus_dir.c_str());
        return 1;
    }
    long messages = 0;
    auto start = std::chrono::steady_clock::now();
    for (long pass = 0; pass < passes; ++pass) {
        for (const std::string& text : corpus()) {
            if (!process(text, serialize)) {
                std::fprintf(stderr, "a corpus message does not parse or serialize\n");
                return 1;
            }
            ++messages;
        }
    }
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%s msgs=%ld secs=%.3f rate=%.0f msg/s\n", serialize ? "parse+serialize" : "parse",
                messages, seconds.count(), static_cast<double>(messages) / seconds.count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A first argument that is not a flag names the corpus folder.
    if (argc > 1 && argv[1][0] != '-') {
        g_corpus_dir = argv[1];
        for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
        --argc;
    }
    long passes = 0;
    bool parseOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--passes=", 9) == 0) passes = std::atol(argv[i] + 9);
        if (std::strcmp(argv[i], "--parse-only") == 0) parseOnly = true;
    }
    if (passes > 0) return runPasses(passes, !parseOnly);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
