// Fuzz target: the record line parser over arbitrary lines, with every kind of attribute.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the file's field count, the rest is the record line. The service
    // type is made once: the parser's cuts of its names are the same for every line.
    static FNFType* type = makeServiceType();
    recordFieldCount = data[0];
    std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
    ipdr::detail::RecordValues record;
    int code = 0;
    ipdr::detail::buildRecordValues(line, type, nullptr, record, &code);
    return 0;
}
