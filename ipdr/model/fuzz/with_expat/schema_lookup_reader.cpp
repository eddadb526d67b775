// Fuzz target: the schema lookup reader over arbitrary schema text, then validation of a
// record against what it loaded.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ipdr/lookup_reader.h"
#include "ipdr/model.h"
#include "schema_fuzz_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    schema_fuzz::folder();
    // The reader traces its version lines on standard output.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = schema_fuzz::writeInput(data, size);
    ipdr::detail::resetSchemaLookupVersion();
    IPDRCommonParameters* context = newIPDRCommonParameters();
    SchemaLookup* lookup = newSchemaLookup();
    int code = 0;
    if (generateSchemaLookup(path.c_str(), lookup, &context->pSchema->nameSpaceInfo, context,
                             &code) == 0 &&
        lookup->serviceType_.size() > 0) {
        appendListSchemaLookup(context->pSchema, lookup);
        // A record of the first two element names, as they were read.
        FNFData* record = newFNFData();
        record->typeName_ = lookup->serviceType_;
        int n = 0;
        for (ListSchemaElement* e = lookup->elementList_; e && n < 2; e = e->next, ++n) {
            std::string key = e->pSchemaElement->attributeName_;
            std::string name = key.substr(key.rfind('$') + 1);
            appendListAttributeDescriptor(&record->attributeList_, name.c_str(),
                                          e->pSchemaElement->attributeType_.c_str(), "Mandatory",
                                          "", "", nullptr, nullptr, nullptr, 0);
        }
        validateAgainstSchema(context, record, &code);
        freeFNFData(record);
    }
    freeSchemaLookup(lookup);
    freeIPDRCommonParameters(context);
    return 0;
}
