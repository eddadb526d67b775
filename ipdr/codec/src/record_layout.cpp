// Record layouts: records that lend one layout's descriptor lists, with the layout's checks,
// validation and descriptor identifier settled once per document.
#include "ipdr/record_layout.h"

#include "ipdr/document.h"
#include "record_copy.h"
#include "record_write.h"
#include "xdr_detail.h"

namespace ipdr {
// Takes over the type, which the destructor frees. The element counts are noted now, before any
// write, so that writeRecord can restore them. A null type gives a layout whose createRecord fails
// with 20.
RecordLayout::RecordLayout(FNFType* type) : type_(type), memo_(new detail::WriteMemo{}) {
    for (ListAttributeDescriptor* n = type_ ? type_->attributeList_ : nullptr; n; n = n->next) {
        // A node without a descriptor still gets an entry, so that counts and nodes stay matched
        // by position.
        elementCounts_.push_back(n->pAttributeDescriptor ? n->pAttributeDescriptor->noOfElements
                                                         : 0);
    }
}

// Records made by createRecord point into this type's lists, so they must be released before the
// layout goes away.
RecordLayout::~RecordLayout() {
    if (copiedValues_ != nullptr) freeListIPDRData(&copiedValues_);
    if (type_ != nullptr) freeFNFType(type_);
    delete memo_;
}

// Does the work of createFNFData without copying descriptors: the record borrows them from the
// layout and, where possible, the values from the caller. Both must outlive the record's use, and
// releaseRecord must run before the record is freed.
int RecordLayout::createRecord(IPDRCommonParameters* context, IPDRDataNode* values, FNFData* record,
                               int* errorCode) {
    using detail::failWith;
    using detail::settle;
    if (errorCode == nullptr) return 2;
    if (type_ == nullptr || values == nullptr || record == nullptr || context == nullptr) {
        return failWith(errorCode, 20);
    }
    // The type checks look at the layout only: once passed, they pass for every record.
    if (typeCheckedFor_ != context->serial) {
        int typeCheck = FNFTypeCheck(type_, errorCode);
        if (settle(context, typeCheck, errorCode, "FNFTypeCheck", UNWRITEABLE) != 0) return 2;
        int names = validateAttributeName(context, type_->attributeList_, errorCode);
        if (settle(context, names, errorCode, "populateAttributeDescriptorHashTable",
                   UNWRITEABLE) != 0) {
            return 2;
        }
        // A result of 1 is not remembered, so the checks run again and report again for the next
        // record.
        if (typeCheck == 0 && names == 0) typeCheckedFor_ = context->serial;
    }
    int rc = FNFDataCheck(values, type_, errorCode);
    if (settle(context, rc, errorCode, "FNFDataCheck", UNWRITEABLE) != 0) return 2;

    record->typeName_ = type_->serviceType_;
    record->attributeList_ = type_->attributeList_;
    record->definitionList_ = type_->definitionList_;
    if (detail::valuesCopyAsTheyAre(values)) {
        record->dataList_ = values;
        return 0;
    }
    // A value of another code becomes an empty value in the copy createFNFData makes.
    rc = detail::copyValues(values, &copiedValues_);
    // The copy belongs to the layout and is built by appending, so a record must be released
    // before the next one is created, or its values would follow the old ones in the same list.
    record->dataList_ = copiedValues_;
    return rc != 0 ? failWith(errorCode, rc) : 0;
}

int RecordLayout::writeRecord(IPDRCommonParameters* context, FNFData* record, int* errorCode) {
    int rc = detail::writeRecord(context, record, memo_, errorCode);
    size_t i = 0;
    // The descriptors are shared by all records of the layout, so a count changed during one write
    // would carry over to the next. They are put back after a failed write too.
    for (ListAttributeDescriptor* n = type_->attributeList_; n && i < elementCounts_.size();
         n = n->next, ++i) {
        if (n->pAttributeDescriptor) n->pAttributeDescriptor->noOfElements = elementCounts_[i];
    }
    return rc;
}

// Detaches what was lent, so that freeing the record later cannot reach the layout's descriptors
// or the caller's values. Only the layout's own copied values are freed, even when the record is
// null.
void RecordLayout::releaseRecord(FNFData* record) {
    if (record != nullptr) {
        record->attributeList_ = nullptr;
        record->definitionList_ = nullptr;
        record->dataList_ = nullptr;
    }
    if (copiedValues_ != nullptr) freeListIPDRData(&copiedValues_);
    copiedValues_ = nullptr;
}

}  // namespace ipdr
