// The state of one XML document parse: making and releasing it, and the release of the
// value lists of parsed records.
#include "xml_parse_state.h"
#include "ipdr/conversions.h"
#include "ipdr/xml_reader.h"

namespace ipdr::detail {

// The value nodes outlive their lists here, so both links are set to null after the release: a
// second pass over the same list, or the later release of the nodes themselves, must not meet a
// list already freed.
void releaseValueLists(IPDRDataNode* list) {
    for (IPDRDataNode* node = list; node != nullptr; node = node->next) {
        if (node->arrayElements_ != nullptr) freeListArrayElement(node->arrayElements_);
        if (node->structureArray_ != nullptr) freeListStructureArray(node->structureArray_);
        node->arrayElements_ = nullptr;
        node->structureArray_ = nullptr;
    }
}

// Value lists go first, while the record nodes can still be walked; the nodes follow. An empty
// list is left alone, and the caller's pointer ends as null either way.
void releaseParsedRecords(ListXMLFNFData** list) {
    for (ListXMLFNFData* node = *list; node != nullptr; node = node->next) {
        if (node->pXMLFNFData != nullptr) releaseValueLists(node->pXMLFNFData->dataList_);
    }
    if (*list != nullptr) freeListXMLFNFData(list);
    *list = nullptr;
}

}  // namespace ipdr::detail

XMLParseState* newXMLParseState(IPDRCommonParameters* ctx) {
    if (ctx == nullptr) return nullptr;
    auto* state = new XMLParseState{};
    state->ctx = ctx;
    // An empty version here lets the document choose: takeVersion then adopts the first "3.1" or
    // "3.5" it meets.
    state->expectedVersion = ctx->version;
    return state;
}

int freeXMLParseState(XMLParseState* state) {
    if (state == nullptr) return 20;
    if (state->ownsParser) ipdr::detail::releaseXmlParser(*state);
    if (state->descriptors != nullptr) freeListAttributeDescriptor(&state->descriptors);
    if (state->innerDescriptors != nullptr) freeListAttributeDescriptor(&state->innerDescriptors);
    if (state->values != nullptr) {
        // The lists hang from the value nodes, so they are released before the nodes go.
        ipdr::detail::releaseValueLists(state->values);
        freeListIPDRData(&state->values);
    }
    if (state->members != nullptr) freeListStructureMember(state->members);
    if (state->memberNames != nullptr) freeListString(&state->memberNames);
    if (state->innerMemberNames != nullptr) freeListString(&state->innerMemberNames);
    // Records still linked to the state are released with it, so a list handed on must be unlinked
    // from `records` first.
    ipdr::detail::releaseParsedRecords(&state->records);
    delete state;
    return 0;
}
