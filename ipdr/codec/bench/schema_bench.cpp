// Benchmarks of schema loading: a service definition of n elements in one service type, read
// into a context's schema lookup (setSchemaData) and into a service type
// (generateSchemaDescriptor), both as a document run does with each schema it names, and each
// reader alone.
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

// Loads the schema at `path` as a document run does: its lookup into a context
// (setSchemaData), then its service type (generateSchemaDescriptor). False on a failure.
bool loadLikeARun(const std::string& path, bool lookup, bool serviceType) {
    bool ok = true;
    if (lookup) {
        IPDRCommonParameters* context = newIPDRCommonParameters();
        ListServiceDefinitionURI* uris = nullptr;
        appendListServiceDefinitionURI(&uris, path.c_str());
        int code = 0;
        ok = setSchemaData(context, nullptr, uris, kIpdrNameSpace, &code) == 0;
        freeListServiceDefinitionURI(&uris);
        freeIPDRCommonParameters(context);
    }
    if (serviceType) {
        FNFType* type = newFNFType();
        ListNameSpaceInfo* nameSpaces = nullptr;
        int code = 0;
        ok = generateSchemaDescriptor(path.c_str(), type, &nameSpaces, &code) != 2 && ok;
        freeListNameSpaceInfo(&nameSpaces);
        freeFNFType(type);
    }
    return ok;
}

// Loads a schema of state.range(0) elements with the readers asked for.
void loadSchema(benchmark::State& state, bool lookup, bool serviceType) {
    const std::string path = writeBigSchema(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!loadLikeARun(path, lookup, serviceType)) state.SkipWithError("loading failed");
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Both readers, as a run reads a schema: the figure the schema's size is judged by.
void BM_SchemaLoad(benchmark::State& state) {
    loadSchema(state, true, true);
}
// Each reader alone (the service-type reader then parses the file itself).
void BM_SchemaLookupLoad(benchmark::State& state) {
    loadSchema(state, true, false);
}
void BM_SchemaDescriptorLoad(benchmark::State& state) {
    loadSchema(state, false, true);
}

BENCHMARK(BM_SchemaLoad)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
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
