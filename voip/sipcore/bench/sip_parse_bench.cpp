// Benchmarks of the SIP text layer over the SIP corpus: messages parsed per second, and
// parsed and serialized per second, with the allocations each message costs.
//
// The corpus folder is the first argument that is not a benchmark flag, or
// ../shared/bench/sip/corpus beside the source tree:
//   build/release/voip/sipcore/sipcore_bench [corpus-folder] [--benchmark_...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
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

void run(benchmark::State& state, bool serialize) {
    static const std::vector<std::string> corpus = loadCorpus();
    if (corpus.empty()) {
        state.SkipWithError(("no .sip files in " + g_corpus_dir).c_str());
        return;
    }
    sipc_alloc_hooks_set(countingAlloc, countingRealloc, std::free);
    g_allocations = 0;
    long messages = 0;
    for (auto _ : state) {
        for (const std::string& text : corpus) {
            sipc_message_record* m = nullptr;
            sipc_message_create(&m);
            if (sipc_message_parse_text(m, text.data(), text.size()) != 0) {
                state.SkipWithError("a corpus message does not parse");
                sipc_message_destroy(m);
                return;
            }
            if (serialize) {
                char* out = nullptr;
                std::size_t length = 0;
                sipc_message_format(m, &out, &length);
                benchmark::DoNotOptimize(out);
                sipc_mem_release(out);
            }
            sipc_message_destroy(m);
            ++messages;
        }
    }
    sipc_alloc_hooks_set(nullptr, nullptr, nullptr);
    state.SetItemsProcessed(messages);
    state.counters["allocs_per_msg"] =
        benchmark::Counter(static_cast<double>(g_allocations) / static_cast<double>(messages));
}

void BM_Parse(benchmark::State& state) {
    run(state, false);
}
void BM_ParseSerialize(benchmark::State& state) {
    run(state, true);
}
BENCHMARK(BM_Parse);
BENCHMARK(BM_ParseSerialize);

}  // namespace

int main(int argc, char** argv) {
    // A first argument that is not a benchmark flag names the corpus folder.
    if (argc > 1 && argv[1][0] != '-') {
        g_corpus_dir = argv[1];
        for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
        --argc;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
