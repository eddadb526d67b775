// XML reader entry point for records: one queued parsed record per call, converted and typed.
#include "ipdr/context.h"
#include "ipdr/typekey.h"
#include "ipdr/xml_reader.h"
#include "xml_parse_state.h"
#include "xml_read_support.h"

namespace {

// Records a step's result as the reader does: 1 a warning, 2 a failure (with `unreadable`
// the document is closed too). True when the step failed.
bool recordStep(IPDRCommonParameters* ctx, int result, int* errorCode, const char* label,
                bool unreadable) {
    // A warning is reported but returns false, so a chain of steps joined by || goes on to its
    // next step. A failure returns true and ends the chain.
    if (result == 1) {
        errorHandler(ctx, errorCode, label);
    } else if (result != 0) {
        if (unreadable) ctx->DocState = UNREADABLE;
        exceptionHandler(ctx, errorCode, label);
        return true;
    }
    return false;
}

// Releases the first parsed record with the lists its values own.
void popParsedRecord(IPDRCommonParameters* ctx) {
    // The lists must be released before the pop, because afterwards the head of the queue is a
    // different record.
    XMLFNFData* parsed = ipdr::detail::firstParsedRecord(ctx);
    if (parsed != nullptr) ipdr::detail::releaseValueLists(parsed->dataList_);
    popListXMLFNFData(&ctx->XMLRecordList);
}

// Converts the first parsed record into *record, checks its attribute names, removes the parsed
// record and then types the result. The caller has already made sure that both records exist.
int readVersion35(IPDRCommonParameters* ctx, FNFData** record, int* errorCode) {
    // Asked once, so that the choice of conversion and the later decision to type the values
    // cannot disagree.
    const bool lookup = ipdr::detail::schemaLookupLoaded(ctx);
    if (lookup) {
        if (recordStep(ctx, populateListAttributeDescriptor(ctx, record, errorCode), errorCode,
                       "populateListAttributeDescriptor", false) ||
            recordStep(ctx, populateListIPDRData(ctx, record, errorCode), errorCode,
                       "populateListIPDRData", false)) {
            return 2;
        }
    } else if (recordStep(ctx, populateAttributeDescriptor(ctx, record, errorCode), errorCode,
                          "populateAttributeDescriptor", false) ||
               recordStep(ctx, populateIPDRData(ctx, record, errorCode), errorCode,
                          "populateIPDRData", false)) {
        return 2;
    }
    // A failure in this step or an earlier one returns before the pop, so the parsed record stays
    // at the head of the queue.
    if (recordStep(ctx, validateAttributeName(ctx, (*record)->attributeList_, errorCode), errorCode,
                   "validateAttributeName", false)) {
        return 2;
    }
    // Typing works on *record alone, so the parsed record can go now. A typing failure therefore
    // still consumes it.
    popParsedRecord(ctx);
    // Descriptors come first because the value step picks its conversions from the types they
    // receive. Both steps pass true, so a failure here closes the document, unlike the conversion
    // failures above.
    if (lookup && (recordStep(ctx, typeAttributeDescriptorsV35(ctx, *record, errorCode), errorCode,
                              "readIPDRXMLRecordHelper", true) ||
                   recordStep(ctx, typeIPDRDataV35(*record, errorCode), errorCode,
                              "readIPDRXMLRecordHelper", true))) {
        return 2;
    }
    return 0;
}

// Builds the record by hand: descriptors are copied and checked, then text values, then the type
// name. It relies on the caller for a non-null *record and a queued parsed record.
int readOtherVersion(IPDRCommonParameters* ctx, FNFData** record, int* errorCode) {
    XMLFNFData* parsed = ipdr::detail::firstParsedRecord(ctx);
    FNFData* out = *record;
    ListAttributeDescriptor** attributes = &out->attributeList_;
    for (ListAttributeDescriptor* node = parsed->attributeList_; node != nullptr;
         node = node->next) {
        const AttributeDescriptor* d = node->pAttributeDescriptor;
        if (d == nullptr) continue;
        ipdr::detail::advanceTail(attributes);
        if (ipdr::detail::appendDescriptorCopy(attributes, *d, d->schemaType, d->noOfElements) !=
            0) {
            *errorCode = 61;
            return 2;
        }
    }
    if (recordStep(ctx, validateAttributeName(ctx, out->attributeList_, errorCode), errorCode,
                   "validateAttributeName", false)) {
        return 2;
    }
    IPDRDataNode** values = &out->dataList_;
    for (IPDRDataNode* value = parsed->dataList_; value != nullptr; value = value->next) {
        // Only text values are taken over, because the parser's texts are what the typing step
        // turns into scalars.
        if (value->typeCode_ != UTF8_ARRAY) continue;
        ipdr::detail::advanceTail(values);
        if (appendListIPDRData(values, value->value_.IPDRUTF8Array_, UTF8_ARRAY) != 0) {
            *errorCode = 61;
            return 2;
        }
    }
    // Must be copied before the pop, which ends the use of `parsed`; the typing step builds its
    // schema keys from this name.
    out->typeName_ = parsed->typeName_;
    popParsedRecord(ctx);
    // Without a loaded lookup the values stay as texts and the call still succeeds. Testing here
    // also avoids the warning 93 that the typing function would return.
    if (ipdr::detail::schemaLookupLoaded(ctx) &&
        (recordStep(ctx, typeAttributeDescriptorsV31(ctx, out, errorCode), errorCode,
                    "readIPDRXMLRecordHelper", true) ||
         recordStep(ctx, typeIPDRDataV31(out, errorCode), errorCode, "readIPDRXMLRecordHelper",
                    true))) {
        return 2;
    }
    return 0;
}

}  // namespace

int readIPDRXMLRecordHelper(IPDRCommonParameters* ctx, FNFData** record, int* errorCode) {
    if (ctx == nullptr || record == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    // Makes sure a parsed record is queued if the document has one left, so an empty queue after
    // success means the end of the records.
    if (ipdr::detail::parseNextRecord(ctx, errorCode) != 0) return 2;
    if (ipdr::detail::firstParsedRecord(ctx) == nullptr) {
        // No record left: the caller learns that the records are over.
        if (*record != nullptr) freeFNFData(*record);
        *record = nullptr;
        // The end of the records is also reported as 0, so a caller's loop has to test *record for
        // null rather than the result.
        return 0;
    }
    // A missing target record is an error only when there is a record to fill; at the end of the
    // document null is accepted.
    if (*record == nullptr) {
        *errorCode = 20;
        return 2;
    }
    // The text must match exactly; every other version string takes the second path.
    if (ctx->version == "3.5") return readVersion35(ctx, record, errorCode);
    return readOtherVersion(ctx, record, errorCode);
}
