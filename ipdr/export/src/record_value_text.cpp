// Typed value arguments read from the text of record line fields.
#include <cstdio>

#include "record_build.h"
#include "value_text.h"

namespace ipdr::detail {

void* ValueArgument::argument() {
    switch (typeCode) {
        case INTEGER:
        case BYTE:
        case UNSIGNED_BYTE:
        case SHORT:
        case UNSIGNED_SHORT:
            return IPDRValueArgument(i32);
        case UNSIGNED_INTEGER:
            return IPDRValueArgument(u32);
        case HYPER:
            return &i64;
        case UNSIGNED_HYPER:
            return &u64;
        case FLOAT:
            return &f;
        case DOUBLE:
            return &d;
        default:
            return text.data();
    }
}

bool readValueArgument(int typeCode, std::string_view text, ValueArgument& value) {
    value.typeCode = typeCode;
    switch (typeCode) {
        case INTEGER:
        case BYTE:
        case UNSIGNED_BYTE:
        case SHORT:
        case UNSIGNED_SHORT:
            value.i32 = readInt32(text);
            return true;
        case UNSIGNED_INTEGER:
            value.u32 = readUInt32(text);
            return true;
        case HYPER:
            value.i64 = readInt64(text);
            return true;
        case UNSIGNED_HYPER:
            value.u64 = readUInt64(text);
            return true;
        case FLOAT:
            value.f = static_cast<float>(readDouble(text));
            return true;
        case DOUBLE:
            value.d = readDouble(text);
            return true;
        case BYTE_ARRAY:
        case UTF8_ARRAY:
        case BOOLEAN:
            value.text.assign(text);
            return true;
        default:
            return false;
    }
}

std::string booleanText(std::string_view text) {
    if (text == "true") return "1";
    if (text == "false") return "0";
    return "";
}

std::string withoutNamePrefix(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::string(text);
    return std::string(text.substr(colon + 1));
}

void freeRecordValueList(IPDRDataNode** values) {
    if (!values) return;
    for (IPDRDataNode* node = *values; node; node = node->next) {
        if (node->typeCode_ == ARRAY && node->arrayElements_) {
            freeListArrayElement(node->arrayElements_);
            node->arrayElements_ = nullptr;
        } else if (node->typeCode_ == STRUCTURE && node->structureArray_) {
            freeListStructureArray(node->structureArray_);
            node->structureArray_ = nullptr;
        }
    }
    freeListIPDRData(values);
    *values = nullptr;
}

}  // namespace ipdr::detail
