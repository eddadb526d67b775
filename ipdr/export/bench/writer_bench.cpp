// Benchmark: writing IPDR records from input data lines (record line parser + document API).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "../../codec/bench/quiet_stdout.h"
#include "../tests/writer_test_support.h"
#include "ipdr/document.h"
#include "ipdr/export/document_writer.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/model.h"
#include "ipdr/schema_loading.h"
#include "ipdr/schema_reader.h"

// Every allocation through operator new (and new[], which comes here) is counted, so that the
// report can give the allocations per record.
std::atomic<long long> allocationCount{0};

// The replacements pair malloc with free themselves; g++ cannot see that they match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    ++allocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocationCount;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

// The repository root, from this file's own path (ipdr/export/bench/writer_bench.cpp).
std::string sourceRoot() {
    std::string path = __FILE__;
    for (int i = 0; i < 4; ++i) path = path.substr(0, path.rfind('/'));
    return path;
}

// The record lines of the bundled sample input data file; *fields gets its field count.
std::vector<std::string> sampleLines(int* fields) {
    return writer_test::recordLinesOf(sourceRoot() + "/samples/ipdr/input/voip-calls.csv", fields);
}

// A document context with its header written, the service type and its namespaces.
struct Writer {
    explicit Writer(int docType) {
        int code = 0;
        context = newIPDRCommonParameters();
        populateWriteIPDRCommonParam(context, &code);
        context->DocType = docType;
        context->StreamHandle = std::fopen("/dev/null", "w+");
        std::string schema = sourceRoot() + "/samples/ipdr/schemas/VoIP3.5-A.0.xsd";
        appendListServiceDefinitionURI(&uris, schema.c_str());
        appendListNameSpaceInfo(&nameSpaces, "VOIP", "http://www.ipdr.org/namespaces/VoIP");
        setSchemaData(context, nameSpaces, uris, IPDR_NAMESPACE_URI, &code);
        // The schema readers fix the version once per process; later contexts take it here.
        if (context->version.empty()) context->version = "3.5";
        serviceType = newFNFType();
        generateSchemaDescriptor(schema.c_str(), serviceType, &typeNameSpaces, &code);
        ok = writeHeader(context, 0, IPDR_RECORDER_INFO, IPDR_NAMESPACE_URI, nameSpaces, uris,
                         "f81d4fae-7dec-11d0-a765-00a0c91e6bf6", nullptr, &code) == 0;
    }
    ~Writer() {
        freeFNFType(serviceType);
        freeListNameSpaceInfo(&typeNameSpaces);
        freeListNameSpaceInfo(&nameSpaces);
        freeListServiceDefinitionURI(&uris);
        freeIPDRCommonParameters(context);
    }
    IPDRCommonParameters* context = nullptr;
    FNFType* serviceType = nullptr;
    ListNameSpaceInfo* typeNameSpaces = nullptr;
    ListNameSpaceInfo* nameSpaces = nullptr;
    ListServiceDefinitionURI* uris = nullptr;
    bool ok = false;
};

void writeFromInputLines(benchmark::State& state, int docType) {
    Writer writer(docType);
    int fields = 0;
    std::vector<std::string> lines = sampleLines(&fields);
    recordFieldCount = static_cast<uint8_t>(fields);
    if (!writer.ok || lines.empty()) {
        state.SkipWithError("document set-up failed");
        return;
    }
    size_t next = 0;
    int code = 0;
    const long long allocationsBefore = allocationCount.load();
    // The lines go through a record line writer, as the exporter writes an input file's lines.
    RecordLineWriter lineWriter(writer.serviceType, writer.typeNameSpaces);
    ipdr::bench::QuietStdout quiet;
    for (auto _ : state) {
        if (lineWriter.write(lines[next], writer.context, &code) != 0) {
            state.SkipWithError("record line failed");
            break;
        }
        next = (next + 1) % lines.size();
    }
    const long long allocations = allocationCount.load() - allocationsBefore;
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs/record"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WriteRecordsFromInputLinesXdr(benchmark::State& state) {
    writeFromInputLines(state, 0);
}
void BM_WriteRecordsFromInputLinesXml(benchmark::State& state) {
    writeFromInputLines(state, 1);
}

BENCHMARK(BM_WriteRecordsFromInputLinesXdr);
BENCHMARK(BM_WriteRecordsFromInputLinesXml);

}  // namespace
