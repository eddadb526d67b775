// Layout of parsed XML structure instances in the member order of a schema's structure type.
#include "xml_instance_alignment.h"

namespace ipdr::detail {

namespace {

// "Mismatch in attribute tags present in IPDRDoc and Schema".
constexpr int kShapeMismatchCode = 57;

int fail(int code, int* errorCode) {
    *errorCode = code;
    return 2;
}

bool isStructure(const IPDRDataNode* value) {
    return value->typeCode_ == STRUCTURE && value->structureArray_ != nullptr &&
           value->structureArray_->structures_ != nullptr;
}

}  // namespace

// Appends one STRUCTURE value holding the aligned instances of `values`.
int appendAlignedStructures(FNFData* out, InstanceAligner& aligner,
                            std::span<IPDRDataNode* const> values,
                            std::span<AttributeDescriptor* const> descriptors,
                            const std::string& typeName, int* errorCode) {
    StructureNode* instances = nullptr;
    int result = 0;
    for (std::size_t k = 0; k < values.size() && result == 0; ++k) {
        if (!isStructure(values[k])) {
            result = fail(kShapeMismatchCode, errorCode);
            break;
        }
        bool ok = true;
        StructureMemberNode* members = aligner.align(*descriptors[k], *values[k], typeName, &ok);
        if (!ok || appendListStructure(&instances, members, STRUCTURE) != 0) {
            result = fail(61, errorCode);
        }
        if (members != nullptr) freeListStructureMember(members);
    }
    if (result == 0) {
        std::vector<StructureNode*> array;
        for (StructureNode* s = instances; s != nullptr; s = s->next) array.push_back(s);
        array.push_back(nullptr);
        if (appendListIPDRDataStructureArray(&out->dataList_, array.data(), STRUCTURE) != 0) {
            result = fail(61, errorCode);
        }
    }
    if (instances != nullptr) freeListStructure(instances);
    return result;
}

}  // namespace ipdr::detail
