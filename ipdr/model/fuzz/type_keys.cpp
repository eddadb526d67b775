// Fuzz target: type-key parsing, and serialising what was parsed into a buffer of the
// size the size operation gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ipdr/context.h"
#include "ipdr/records.h"
#include "ipdr/typekey.h"

namespace {

// The key of a descriptor's list (lent to a temporary FNFType); "" without attributes.
std::string keyOf(RecordDescriptor* descriptor) {
    FNFType* type = newFNFType();
    type->serviceType_ = descriptor->typeName_;
    type->attributeList_ = descriptor->attributeList_;
    const std::int32_t size = getFNFTypeStructureSize(type);
    std::string key;
    if (size > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(size));
        serializeFNFTypeStructure(type, buffer.data(), nullptr);
        key = buffer.data();
        if (key.size() + 1 > buffer.size()) std::abort();
    }
    type->attributeList_ = nullptr;
    freeFNFType(type);
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    RecordDescriptor* descriptor = newRecordDescriptor();
    deserializeFNFTypeStructure(text.c_str(), descriptor);
    const std::string key = keyOf(descriptor);

    IPDRCommonParameters* context = newIPDRCommonParameters();
    int code = 0;
    validateAttributeName(context, descriptor->attributeList_, &code);
    freeIPDRCommonParameters(context);

    // Keys whose texts hold no separators parse back to the same key.
    if (!key.empty() && key.find('^') == key.rfind('^')) {
        RecordDescriptor* again = newRecordDescriptor();
        deserializeFNFTypeStructure(key.c_str(), again);
        const std::string second = keyOf(again);
        freeRecordDescriptor(again);
        if (second != key) std::abort();
    }
    freeRecordDescriptor(descriptor);
    return 0;
}
