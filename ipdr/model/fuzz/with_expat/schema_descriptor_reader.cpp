// Fuzz target: the service-type schema reader over arbitrary schema text (and the chain of
// files that the text names).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ipdr/model.h"
#include "ipdr/schema_reader.h"
#include "schema_fuzz_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    schema_fuzz::folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = schema_fuzz::writeInput(data, size);
    // Each input decides the reader's version itself, as the first file of a process does.
    ipdr::detail::resetSchemaDescriptorVersion();
    FNFType* type = newFNFType();
    ListNameSpaceInfo* nameSpaces = nullptr;
    int code = 0;
    generateSchemaDescriptor(path.c_str(), type, &nameSpaces, &code);
    freeListNameSpaceInfo(&nameSpaces);
    freeFNFType(type);

    FNFType* selected = newFNFType();
    const char* selection[] = {"X:a", "b", nullptr};
    generateSelectedSchemaDescriptor(path.c_str(), selected, selection, &code);
    freeFNFType(selected);
    return 0;
}
