// Benchmarks of the XDR encoding: records per second written and read back through the
// document API, for documents of 10k and 100k records of the two sample types; the writing
// also in bytes per second next to a floor that fwrites the same bytes in the same pieces.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../tests/sample_records.h"
#include "ipdr/document.h"
#include "ipdr/record_layout.h"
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
    }
    ~ValuePool() {
        for (IPDRDataNode* v : values_) ipdr::testing::freeSampleValues(v);
    }
    ValuePool(const ValuePool&) = delete;
    ValuePool& operator=(const ValuePool&) = delete;
    IPDRDataNode* values(int i) const { return values_[static_cast<size_t>(i % kValuePool)]; }

  private:
    std::vector<IPDRDataNode*> values_;
};

// Writes a document of `records` pool records on `stream`, which the context takes over.
bool writeXdrDocument(FILE* stream, int records, const ValuePool& pool) {
    IPDRCommonParameters* ctx = newIPDRCommonParameters();
    populateIPDRCommonParameters(ctx, XDR, stream, "bench.xdr", UNWRITEABLE, 1, 9, 1, nullptr,
                                 nullptr);
    ctx->version = "3.5";
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, "Sample3.5.xsd");
    int code = 0;
    bool ok = ctx->StreamHandle != nullptr &&
              writeHeader(ctx, 0, "bench", kXdrNameSpace, nullptr, uris,
                          "6ba7b810-9dad-11d1-80b4-00c04fd430c8", nullptr, &code) == 0;
    // The records go through one record layout per type, as the document writer writes them.
    ipdr::RecordLayout usage(ipdr::testing::makeSampleType(0));
    ipdr::RecordLayout session(ipdr::testing::makeSampleType(1));
    for (int i = 0; ok && i < records; ++i) {
        ipdr::RecordLayout& layout = i % 2 == 0 ? usage : session;
        FNFData record{};
        ok = layout.createRecord(ctx, pool.values(i), &record, &code) == 0 &&
             layout.writeRecord(ctx, &record, &code) == 0;
        layout.releaseRecord(&record);
    }
    ok = ok && writeDocEnd(ctx, &code) == 0;
    freeListServiceDefinitionURI(&uris);
    freeIPDRCommonParameters(ctx);
    return ok;
}

bool writeXdrDocument(const std::string& path, int records, const ValuePool& pool) {
    return writeXdrDocument(std::fopen(path.c_str(), "w+"), records, pool);
}

// The bytes of a document and the pieces in which the writer handed them to stdio.
struct Pieces {
    std::string bytes;
    std::vector<size_t> sizes;
};

ssize_t keepPiece(void* cookie, const char* data, size_t size) {
    auto* pieces = static_cast<Pieces*>(cookie);
    pieces->bytes.append(data, size);
    pieces->sizes.push_back(size);
    return static_cast<ssize_t>(size);
}

// An unbuffered stream passes every fwrite through as one write: its sizes are the pieces.
Pieces capturePieces(int records, const ValuePool& pool) {
    Pieces pieces;
    cookie_io_functions_t io{};
    io.write = keepPiece;
    FILE* stream = fopencookie(&pieces, "w", io);
    if (stream != nullptr) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
        if (!writeXdrDocument(stream, records, pool)) pieces.sizes.clear();
    }
    return pieces;
}

// The floor: the same bytes fwritten in the same pieces to the same kind of file, closed the
// same way, with no encoding at all.
bool writeFloor(const std::string& path, const Pieces& pieces) {
    FILE* stream = std::fopen(path.c_str(), "w+");
    if (stream == nullptr) return false;
    const char* next = pieces.bytes.data();
    bool ok = true;
    for (size_t size : pieces.sizes) {
        ok = ok && std::fwrite(next, 1, size, stream) == size;
        next += size;
    }
    ok = std::fflush(stream) == 0 && ok;
    return std::fclose(stream) == 0 && ok;
}

double secondsOf(const std::function<bool()>& step, bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    *ok = step() && *ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration writes the document, then the floor, side by side; the reported time is the
// writer's, with bytes per second, and the floor's bytes per second and the writer's share of
// it as counters.
void BM_XdrWrite(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string path = xdrDocumentPath(records);
    ValuePool pool;
    const Pieces pieces = capturePieces(records, pool);
    if (pieces.sizes.empty()) state.SkipWithError("writing failed");
    double writerSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        bool ok = true;
        const double writer = secondsOf([&] { return writeXdrDocument(path, records, pool); }, &ok);
        floorSeconds += secondsOf([&] { return writeFloor(path, pieces); }, &ok);
        writerSeconds += writer;
        state.SetIterationTime(writer);
        if (!ok) state.SkipWithError("writing failed");
    }
    std::remove(path.c_str());
    const double bytes = static_cast<double>(pieces.bytes.size()) * state.iterations();
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["pieces"] = static_cast<double>(pieces.sizes.size());
    state.counters["floor_bytes/s"] = bytes / floorSeconds;
    state.counters["of_floor"] = floorSeconds / writerSeconds;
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

BENCHMARK(BM_XdrWrite)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(BM_XdrRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
