// Copies of descriptor lists, value lists and whole records for the document API.
#include "record_copy.h"

#include "xdr_detail.h"

namespace ipdr::detail {

// Nodes without a descriptor are dropped, so the copy can be shorter than the source: three nodes
// with an empty one in the middle give two. A failed append stops the copy and leaves the earlier
// ones in *to for the caller to free.
int copyDescriptors(const ListAttributeDescriptor* from, ListAttributeDescriptor** to) {
    TailSlot<ListAttributeDescriptor> tail(to);
    for (; from != nullptr; from = from->next) {
        const AttributeDescriptor* d = from->pAttributeDescriptor;
        if (d == nullptr) continue;
        int rc = appendListAttributeDescriptor(
            tail.get(), d->attributeName.c_str(), d->attributeType.c_str(),
            d->attributeClass.c_str(), d->derivedType.c_str(), d->schemaType.c_str(),
            d->memberNameList, d->memberClassList, d->memberSizeList, d->noOfElements);
        if (rc != 0) return rc;
    }
    return 0;
}

namespace {

// The value argument of the append operations for a scalar of the given code.
void* scalarArgument(const IPDRDataNode* node) {
    // The append operations take a plain void*, hence the cast; nothing is written to the node
    // here.
    IPDRValue& v = const_cast<IPDRDataNode*>(node)->value_;
    switch (node->typeCode_) {
        // These are passed by address, pointing into the node itself, so the node must stay alive
        // until the append has returned.
        case HYPER:
        case UNSIGNED_HYPER:
            return &v.IPDRLongLong_;
        case FLOAT:
            return &v.IPDRFloat_;
        case DOUBLE:
            return &v.IPDRDouble_;
        case BYTE_ARRAY:
            return v.IPDRByteArray_;
        case UTF8_ARRAY:
            return v.IPDRUTF8Array_;
        case BOOLEAN:
            return v.IPDRBoolean_;
        case UNSIGNED_INTEGER:
        case UNSIGNED_BYTE:
        case UNSIGNED_SHORT:
            return IPDRValueArgument(v.IPDRULong_);
        default:
            // Takes the remaining scalar codes from the signed member. copyValues calls this only
            // for codes from INTEGER to UNSIGNED_SHORT, so no other code reaches it.
            return IPDRValueArgument(v.IPDRLong_);
    }
}

}  // namespace

int copyValues(const IPDRDataNode* from, IPDRDataNode** to) {
    TailSlot<IPDRDataNode> tail(to);
    for (; from != nullptr; from = from->next) {
        int rc;
        // Relies on the numeric order of the type codes. valuesCopyAsTheyAre repeats this test,
        // and the two must change together, or a record could be lent where its copy would differ.
        if (from->typeCode_ >= INTEGER && from->typeCode_ <= UNSIGNED_SHORT) {
            rc = appendListIPDRData(tail.get(), scalarArgument(from), from->typeCode_);
        } else if (from->typeCode_ == ARRAY) {
            rc = appendListIPDRDataArray(tail.get(), from->arrayElements_, from->noOfElements_,
                                         ARRAY);
        } else if (from->typeCode_ == STRUCTURE) {
            rc = appendListIPDRDataStructure(tail.get(), from->structureArray_, STRUCTURE);
        } else {
            rc = appendListIPDRData(tail.get(), nullptr, 0);  // an empty value keeps its place
        }
        if (rc != 0) return rc;
    }
    return 0;
}

// An empty list gives true, as there is nothing a copy would change.
bool valuesCopyAsTheyAre(const IPDRDataNode* values) {
    for (; values != nullptr; values = values->next) {
        const int32_t code = values->typeCode_;
        if (!(code >= INTEGER && code <= UNSIGNED_SHORT) && code != ARRAY && code != STRUCTURE) {
            return false;
        }
    }
    return true;
}

// A single node without a descriptor in either list is enough for false, because copyDescriptors
// would leave it out.
bool recordCopiesAsItIs(const FNFData* record) {
    for (const ListAttributeDescriptor* list : {record->attributeList_, record->definitionList_}) {
        for (; list != nullptr; list = list->next) {
            if (list->pAttributeDescriptor == nullptr) return false;
        }
    }
    return valuesCopyAsTheyAre(record->dataList_);
}

// Stops at the first failure and leaves the parts already copied in `to`, whose owner still has to
// free them.
int copyRecord(const FNFData* from, FNFData* to) {
    to->typeName_ = from->typeName_;
    int rc = copyDescriptors(from->attributeList_, &to->attributeList_);
    if (rc == 0) rc = copyDescriptors(from->definitionList_, &to->definitionList_);
    if (rc == 0) rc = copyValues(from->dataList_, &to->dataList_);
    return rc;
}

}  // namespace ipdr::detail
