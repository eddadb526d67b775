// Benchmarks of schema loading: a service definition of n elements in one service type, read
// into a context's schema lookup (setSchemaData) and into a service type
// (generateSchemaDescriptor), as a document run does with each schema it names.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ipdr/model.h"
#include "ipdr/schema_loading.h"
#include "ipdr/schema_reader.h"

namespace {

constexpr const char* kIpdrNameSpace = "http://www.ipdr.org/namespaces/ipdr";
constexpr const char* kBigNameSpace = "http://www.ipdr.org/namespaces/Big";

// The repository root, from this file's own path (ipdr/codec/bench/schema_bench.cpp).
std::string sourceRoot() {
    std::string path = __FILE__;
    for (int i = 0; i < 4; ++i) path = path.substr(0, path.rfind('/'));
    return path;
}

// Writes a one-file IPDR 3.5 schema whose service type "Big-Type" has `elements` elements
// (every fourth optional) and returns its path.
std::string writeBigSchema(int elements) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ipdr_schema_bench_" + std::to_string(getpid()) +
                                                   "_" + std::to_string(elements) + ".xsd"))
            .string();
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" xmlns:ipdr=\"" << kIpdrNameSpace
        << "\" xmlns:BIG=\"" << kBigNameSpace << "\" targetNamespace=\"" << kBigNameSpace
        << "\" elementFormDefault=\"qualified\" version=\"3.5-A.0\">\n"
        << "<import namespace=\"" << kIpdrNameSpace << "\" schemaLocation=\"" << sourceRoot()
        << "/samples/ipdr/schemas/IPDRTypes.xsd\"/>\n"
        << "<complexType name=\"Big-Type\"><complexContent><extension base=\"ipdr:IPDRType\">"
        << "<sequence>\n";
    for (int i = 0; i < elements; ++i) {
        out << "<element ref=\"BIG:e" << i << "\"" << (i % 4 == 3 ? " minOccurs=\"0\"" : "")
            << "/>\n";
    }
    out << "</sequence></extension></complexContent></complexType>\n";
    for (int i = 0; i < elements; ++i) {
        out << "<element name=\"e" << i << "\" type=\"" << (i % 2 ? "unsignedInt" : "string")
            << "\"><annotation><documentation>Element " << i
            << ".</documentation></annotation></element>\n";
    }
    out << "</schema>\n";
    return path;
}

void BM_SchemaLookupLoad(benchmark::State& state) {
    const std::string path = writeBigSchema(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        IPDRCommonParameters* context = newIPDRCommonParameters();
        ListServiceDefinitionURI* uris = nullptr;
        appendListServiceDefinitionURI(&uris, path.c_str());
        int code = 0;
        if (setSchemaData(context, nullptr, uris, kIpdrNameSpace, &code) != 0)
            state.SkipWithError("setSchemaData failed");
        freeListServiceDefinitionURI(&uris);
        freeIPDRCommonParameters(context);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SchemaDescriptorLoad(benchmark::State& state) {
    const std::string path = writeBigSchema(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FNFType* type = newFNFType();
        ListNameSpaceInfo* nameSpaces = nullptr;
        int code = 0;
        if (generateSchemaDescriptor(path.c_str(), type, &nameSpaces, &code) == 2)
            state.SkipWithError("generateSchemaDescriptor failed");
        freeListNameSpaceInfo(&nameSpaces);
        freeFNFType(type);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SchemaLookupLoad)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SchemaDescriptorLoad)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
