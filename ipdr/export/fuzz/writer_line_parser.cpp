// Fuzz target: the record line parser over arbitrary lines, with every kind of attribute; the
// lines written one by one and through a record line writer make the same document.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ipdr/document.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/model.h"

namespace {

// A service type with scalars of every type, basic arrays, a structure, an array of
// structures and a structure that nests another.
FNFType* makeServiceType() {
    FNFType* type = newFNFType();
    type->serviceType_ = "Fuzz";
    auto add = [](ListAttributeDescriptor** list, const char* name, const char* attributeType,
                  const char* schemaType, int elements, std::initializer_list<const char*> members,
                  std::initializer_list<const char*> sizes) {
        ListString* names = nullptr;
        ListString* classes = nullptr;
        ListString* sizeList = nullptr;
        for (const char* m : members) {
            appendListString(&names, m);
            appendListString(&classes, "Mandatory");
        }
        for (const char* s : sizes) appendListString(&sizeList, s);
        std::string key = std::string("Fuzz$http://example.com/fuzz$") + name;
        appendListAttributeDescriptor(list, key.c_str(), attributeType, "Optional", attributeType,
                                      schemaType, names, classes, sizeList, elements);
        if (names) freeListString(&names);
        if (classes) freeListString(&classes);
        if (sizeList) freeListString(&sizeList);
    };
    const char* scalars[][2] = {
        {"INTEGER", "int"},
        {"UNSIGNED_INTEGER", "unsignedInt"},
        {"HYPER", "long"},
        {"UNSIGNED_HYPER", "unsignedLong"},
        {"FLOAT", "float"},
        {"DOUBLE", "double"},
        {"BYTE_ARRAY", "hexbinary"},
        {"UTF8_ARRAY", "string"},
        {"BOOLEAN", "boolean"},
        {"BYTE", "byte"},
        {"UNSIGNED_BYTE", "unsignedByte"},
        {"SHORT", "short"},
        {"UNSIGNED_SHORT", "unsignedShort"},
    };
    int i = 0;
    for (auto& s : scalars) {
        std::string name = "s" + std::to_string(i++);
        add(&type->attributeList_, name.c_str(), s[0], s[1], 0, {}, {});
        std::string arrayName = "a" + std::to_string(i);
        add(&type->attributeList_, arrayName.c_str(), s[0], s[1], -1, {}, {});
    }
    add(&type->attributeList_, "st", "UTF8_ARRAY", "fz:S", 0, {}, {});
    add(&type->attributeList_, "sa", "UTF8_ARRAY", "S", 3, {}, {});
    add(&type->attributeList_, "nest", "UTF8_ARRAY", "N", 0, {}, {});
    add(&type->definitionList_, "S", "UTF8_ARRAY", "structure", 0, {"x", "y", "z", "b"},
        {"0", "0", "-1", "2"});
    add(&type->definitionList_, "x", "INTEGER", "int", 0, {}, {});
    add(&type->definitionList_, "y", "UTF8_ARRAY", "string", 0, {}, {});
    add(&type->definitionList_, "z", "UNSIGNED_HYPER", "unsignedLong", 0, {}, {});
    add(&type->definitionList_, "b", "BOOLEAN", "boolean", 0, {}, {});
    add(&type->definitionList_, "N", "UTF8_ARRAY", "structure", 0, {"s", "n", "self"},
        {"0", "0", "0"});
    add(&type->definitionList_, "s", "UTF8_ARRAY", "S", 0, {}, {});
    add(&type->definitionList_, "n", "DOUBLE", "double", 0, {}, {});
    add(&type->definitionList_, "self", "UTF8_ARRAY", "N", 0, {}, {});
    return type;
}

// A context writing an XDR document into memory, its header written.
struct MemoryDocument {
    MemoryDocument() {
        context = newIPDRCommonParameters();
        int code = 0;
        populateIPDRCommonParameters(context, XDR, open_memstream(&bytes, &size), "fuzz",
                                     UNWRITEABLE, 1, 9, 1, nullptr, nullptr);
        context->version = "3.5";
        ListServiceDefinitionURI* uris = nullptr;
        appendListServiceDefinitionURI(&uris, "Fuzz.xsd");
        writeHeader(context, 1700000000000LL, "fuzz", "http://www.ipdr.org/namespaces/ipdr",
                    nullptr, uris, "6ba7b810-9dad-11d1-80b4-00c04fd430c8", nullptr, &code);
        freeListServiceDefinitionURI(&uris);
    }
    ~MemoryDocument() {
        freeIPDRCommonParameters(context);  // closes the stream
        std::free(bytes);
    }
    std::string written() {
        std::fflush(context->StreamHandle);
        return std::string(bytes, size);
    }
    IPDRCommonParameters* context;
    char* bytes = nullptr;
    size_t size = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the file's field count, the rest is the record line. The service
    // type is made once: the parser's cuts of its names are the same for every line.
    static FNFType* type = makeServiceType();
    recordFieldCount = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    ipdr::detail::RecordValues record;
    int code = 0;
    ipdr::detail::buildRecordValues(text, type, nullptr, record, &code);

    // The lines of the text written line by line and through a line writer (which keeps the
    // layouts of its lines) make the same document with the same results.
    MemoryDocument plain;
    MemoryDocument kept;
    RecordLineWriter writer(type, nullptr);
    int lines = 0;
    for (size_t start = 0; start <= text.size() && lines < 8; ++lines) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        int plainCode = 0;
        int keptCode = 0;
        int plainResult = writeRecordLine(line, plain.context, type, nullptr, &plainCode);
        int keptResult = writer.write(line, kept.context, &keptCode);
        if (plainResult != keptResult || plainCode != keptCode) std::abort();
    }
    if (plain.written() != kept.written()) std::abort();
    return 0;
}
