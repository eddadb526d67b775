// Benchmarks of the XML encoding: records per second written and read back through the
// document API, for documents of 10k and 100k records.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../tests/sample_records.h"
#include "ipdr/document.h"
#include "quiet_stdout.h"
#include "read_document.h"

namespace {

// A temporary document is written through the document API and, in the read benchmark, read back
// repeatedly by the shared reader. Records alternate between two sample types, so both kinds of
// values pass through the encoder. Standard output is silenced around the writing only, and
// restored before results are reported.
constexpr const char* kNs = "http://www.ipdr.org/namespaces/ipdr";

using ipdr::bench::QuietStdout;

// The process id and record count keep parallel runs and different sizes apart; each benchmark
// removes its file when done.
std::string documentPath(int records) {
    const std::string name =
        "ipdr_xml_bench_" + std::to_string(getpid()) + "_" + std::to_string(records) + ".xml";
    return (std::filesystem::temp_directory_path() / name).string();
}

// Writes a document of `records` sample records (types alternating). True on success.
bool writeDocument(const std::string& path, int records) {
    IPDRCommonParameters* ctx = newIPDRCommonParameters();
    populateIPDRCommonParameters(ctx, XML, std::fopen(path.c_str(), "w+"), path.c_str(),
                                 UNWRITEABLE, 1, 9, 1, nullptr, nullptr);
    ctx->version = "3.5";
    ListNameSpaceInfo* spaces = nullptr;
    appendListNameSpaceInfo(&spaces, "", kNs);
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "http://x.example/Sample3.5.xsd");
    uint64_t now = 0;
    int code = 0;
    getTime(&now, &code);
    bool ok = writeHeader(ctx, static_cast<int64_t>(now), "bench", kNs, spaces, uris,
                          "6ba7b810-9dad-11d1-80b4-00c04fd430c8", nullptr, &code) == 0;
    FNFType* types[2] = {ipdr::testing::makeSampleType(0), ipdr::testing::makeSampleType(1)};
    for (int i = 0; ok && i < records; ++i) {
        // Values are built anew for each record, so the write figure includes that cost, unlike
        // the XDR benchmark with its value pool. The index i % 2 must pick the same kind here and
        // in types.
        IPDRDataNode* values = ipdr::testing::makeSampleValues(i % 2, i);
        FNFData* record = newFNFData();
        ok = createFNFData(ctx, types[i % 2], values, record, &code) == 0 &&
             writeIPDR(ctx, record, &code) == 0;
        // The record shares element and instance lists with values, so it is released before them.
        freeFNFData(record);
        ipdr::testing::freeSampleValues(values);
    }
    // The end is written only if all records succeeded; it also flushes, so a full disk shows up
    // in the result.
    ok = ok && writeDocEnd(ctx, &code) == 0;
    freeFNFType(types[0]);
    freeFNFType(types[1]);
    freeListNameSpaceInfo(&spaces);
    freeListServiceDefinitionURI(&uris);
    freeIPDRCommonParameters(ctx);
    return ok;
}

void BM_XmlWrite(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string path = documentPath(records);
    for (auto _ : state) {
        // The guard lives for one iteration, so its redirection is part of the measured time.
        QuietStdout quiet;
        if (!writeDocument(path, records)) state.SkipWithError("writing failed");
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * records);
}

void BM_XmlRead(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string path = documentPath(records);
    {
        // The inner scope ends the redirection before the read loop starts; this preparation is
        // not timed.
        QuietStdout quiet;
        if (!writeDocument(path, records)) state.SkipWithError("writing failed");
    }
    for (auto _ : state) {
        // A failed read gives -1, so this one comparison catches both errors and a wrong record
        // count.
        if (ipdr::bench::readWholeDocument(path, XML) != records)
            state.SkipWithError("reading failed");
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * records);
}

// Fixed iteration counts bound the run: 10 x 10000 records here, 3 x 100000 for the larger size.
BENCHMARK(BM_XmlWrite)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_XmlWrite)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XmlRead)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_XmlRead)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
