// Benchmarks of the XDR encoding: records per second written and read back through the
// document API, for documents of 10k and 100k records of the two sample types.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/sample_records.h"
#include "ipdr/document.h"
#include "read_document.h"

namespace {

constexpr const char* kXdrNameSpace = "http://www.ipdr.org/namespaces/ipdr";
constexpr int kValuePool = 64;

std::string xdrDocumentPath(int records) {
    const std::string name =
        "ipdr_xdr_bench_" + std::to_string(getpid()) + "_" + std::to_string(records) + ".xdr";
    return (std::filesystem::temp_directory_path() / name).string();
}

// Value lists of the sample records, built once and reused, so that the figures measure the
// codec rather than the building of test values.
class ValuePool {
  public:
    ValuePool() {
        for (int i = 0; i < kValuePool; ++i) {
            values_.push_back(ipdr::testing::makeSampleValues(i % 2, i));
        }
        types_[0] = ipdr::testing::makeSampleType(0);
        types_[1] = ipdr::testing::makeSampleType(1);
    }
    ~ValuePool() {
        for (IPDRDataNode* v : values_) ipdr::testing::freeSampleValues(v);
        freeFNFType(types_[0]);
        freeFNFType(types_[1]);
    }
    ValuePool(const ValuePool&) = delete;
    ValuePool& operator=(const ValuePool&) = delete;
    IPDRDataNode* values(int i) const { return values_[static_cast<size_t>(i % kValuePool)]; }
    FNFType* type(int i) const { return types_[i % 2]; }

  private:
    std::vector<IPDRDataNode*> values_;
    FNFType* types_[2] = {};
};

bool writeXdrDocument(const std::string& path, int records, const ValuePool& pool) {
    IPDRCommonParameters* ctx = newIPDRCommonParameters();
    populateIPDRCommonParameters(ctx, XDR, std::fopen(path.c_str(), "w+"), path.c_str(),
                                 UNWRITEABLE, 1, 9, 1, nullptr, nullptr);
    ctx->version = "3.5";
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "Sample3.5.xsd");
    int code = 0;
    bool ok = ctx->StreamHandle != nullptr &&
              writeHeader(ctx, 0, "bench", kXdrNameSpace, nullptr, uris,
                          "6ba7b810-9dad-11d1-80b4-00c04fd430c8", nullptr, &code) == 0;
    for (int i = 0; ok && i < records; ++i) {
        FNFData* record = newFNFData();
        ok = createFNFData(ctx, pool.type(i), pool.values(i), record, &code) == 0 &&
             writeIPDR(ctx, record, &code) == 0;
        freeFNFData(record);
    }
    ok = ok && writeDocEnd(ctx, &code) == 0;
    freeListServiceDefinitionURI(&uris);
    freeIPDRCommonParameters(ctx);
    return ok;
}

void BM_XdrWrite(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string path = xdrDocumentPath(records);
    ValuePool pool;
    for (auto _ : state) {
        if (!writeXdrDocument(path, records, pool)) state.SkipWithError("writing failed");
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * records);
}

void BM_XdrRead(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string path = xdrDocumentPath(records);
    {
        ValuePool pool;
        if (!writeXdrDocument(path, records, pool)) state.SkipWithError("writing failed");
    }
    for (auto _ : state) {
        if (ipdr::bench::readWholeDocument(path, XDR) != records)
            state.SkipWithError("reading failed");
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * records);
}

BENCHMARK(BM_XdrWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XdrRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
