// Fuzz target: the service-type schema reader over arbitrary schema text (and the chain of
// files that the text names), alone and after the lookup reader read the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ipdr/lookup_reader.h"
#include "ipdr/model.h"
#include "ipdr/schema_reader.h"
#include "schema_fuzz_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    schema_fuzz::folder();
    // The lookup reader traces its version lines on standard output.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

// What the service-type reader makes of the file: result, code and the lists as text.
std::string readServiceType(const std::string& path) {
    // Each reading decides the reader's version itself, as the first file of a process does.
    ipdr::detail::resetSchemaDescriptorVersion();
    FNFType* type = newFNFType();
    ListNameSpaceInfo* nameSpaces = nullptr;
    int code = 0;
    std::string text =
        std::to_string(generateSchemaDescriptor(path.c_str(), type, &nameSpaces, &code)) + " " +
        std::to_string(code) + " " + type->serviceType_ + "\n";
    for (ListAttributeDescriptor* list : {type->attributeList_, type->definitionList_}) {
        for (; list; list = list->next) {
            const AttributeDescriptor* d = list->pAttributeDescriptor;
            text += d->attributeName + "|" + d->attributeType + "|" + d->attributeClass + "|" +
                    d->derivedType + "|" + d->schemaType + "|" + std::to_string(d->noOfElements);
            for (ListString* m = d->memberNameList; m; m = m->next) text += "|" + m->text;
            text += "\n";
        }
    }
    for (ListNameSpaceInfo* n = nameSpaces; n; n = n->next) text += n->ID + "=" + n->URI + "\n";
    freeListNameSpaceInfo(&nameSpaces);
    freeFNFType(type);
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = schema_fuzz::writeInput(data, size);
    const std::string alone = readServiceType(path);
    // After the lookup reader read the file, the service-type reader takes the events it kept
    // instead of parsing: it must make the same of them.
    SchemaLookup* lookup = newSchemaLookup();
    ListNameSpaceInfo* lookupNameSpaces = nullptr;
    int code = 0;
    ipdr::detail::resetSchemaLookupVersion();
    generateSchemaLookup(path.c_str(), lookup, &lookupNameSpaces, nullptr, &code);
    freeListNameSpaceInfo(&lookupNameSpaces);
    freeSchemaLookup(lookup);
    if (readServiceType(path) != alone) std::abort();

    FNFType* selected = newFNFType();
    const char* selection[] = {"X:a", "b", nullptr};
    generateSelectedSchemaDescriptor(path.c_str(), selected, selection, &code);
    freeFNFType(selected);
    return 0;
}
